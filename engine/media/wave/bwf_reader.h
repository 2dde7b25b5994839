#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/open_file.h"
#include "media/wave/bwf_metadata.h"

namespace qvl::media {

// Reads the metadata of WAVE files (RIFF, RF64, BW64) with their bext and iXML chunks in one
// pass over the chunk headers; the audio samples are never read.
class BwfReader {
 public:
  // The default value when the file cannot be opened or sized. Logs one WARN line per file
  // with warnings.
  static BwfMetadata read(const std::filesystem::path& path);
  // The same from a file already open; `path` names it in the log.
  static BwfMetadata read(const OpenFile& file, const std::filesystem::path& path);
  // The same walk over the first `size` bytes of a file of `fileSize` bytes.
  static BwfMetadata parse(const uint8_t* data, size_t size, uint64_t fileSize);
  // A multi-line text of the metadata, for tools and diagnostics.
  static std::string report(const BwfMetadata& metadata);
};

}  // namespace qvl::media
