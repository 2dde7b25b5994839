#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/rational.h"
#include "media/mp4/movie.h"

namespace qvl::media::mp4 {

// Start timecode of a tmcd track from the frame number of its first sample (4 bytes read from the
// file); "" when unavailable.
std::string startTimecode(const std::filesystem::path& path, const Movie& movie, const Track& track);

// Frames per second a tmcd track's labels count: its time scale over its frame duration, when
// that agrees with its whole frames per second; 0/1 otherwise.
Rational timecodeRate(const Track& track);

// The movie's creation time as "YYYY-MM-DDTHH:MM:SS.000000Z" (UTC); "" when absent or before 1970.
std::string isoCreationTime(const Movie& movie);

// Payload of the child box `code` of the first sample entry, looking inside a `wave` box too;
// empty when absent or damaged.
std::vector<uint8_t> sampleEntryBox(const Track& track, const char* code);

// The AudioSpecificConfig of the entry's esds box; empty when absent.
std::vector<uint8_t> aacConfig(const Track& track);

// Codec name of a sample entry format code ("avc1" gives "h264"); unknown codes come back as given.
std::string codecName(const std::string& code);

}  // namespace qvl::media::mp4
