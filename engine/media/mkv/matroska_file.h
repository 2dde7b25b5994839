#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/open_file.h"

namespace qvl::media::mkv {

// One TrackEntry. Numbers not stored in the file stay 0.
struct Track {
  uint64_t number = 0;
  int32_t type = 0;  // 1 video, 2 audio; other values as read
  std::string codecId;
  std::vector<uint8_t> codecPrivate;
  uint64_t codecDelay = 0;       // nanoseconds
  uint64_t seekPreRoll = 0;      // nanoseconds
  uint64_t defaultDuration = 0;  // nanoseconds per frame
  double samplingFrequency = 0;  // Hz; 8000 once an Audio element is met
  int32_t channels = 0;          // 1 once an Audio element is met
  int32_t bitDepth = 0;
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
  std::string language = "und";
};

// A Matroska or WebM file: the segment's timing, its tracks and the index of its clusters.
struct File {
  struct Cluster {
    uint64_t offset = 0;    // file offset of the Cluster element's ID
    uint64_t timecode = 0;  // ticks; 0 when the cluster has no Timecode
  };

  bool ok = false;  // at least one track was read
  std::string error;
  uint64_t timecodeScale = 1000000;  // nanoseconds per tick, never 0
  double duration = 0;               // ticks
  std::optional<int64_t> dateUTC;    // nanoseconds since 2001-01-01T00:00:00 UTC
  std::vector<Track> tracks;
  std::vector<Cluster> clusters;  // in file order
  uint64_t segmentEnd = 0;        // end of the Segment's payload, never beyond the file
};

// True when the file's first four bytes are the EBML signature 1A 45 DF A3.
bool looksLikeMatroska(const std::filesystem::path& path);

// Walks the file once. Never throws; damaged parts end the walk that met them and keep what
// was read before. Errors: "cannot open", "not Matroska", "no segment", "no tracks".
File read(const std::filesystem::path& path);
File read(const std::shared_ptr<const OpenFile>& file);

// DateUTC as "YYYY-MM-DDTHH:MM:SS.000000Z" (whole seconds, truncated toward zero); empty without one.
std::string isoDate(const File& file);

}  // namespace qvl::media::mkv
