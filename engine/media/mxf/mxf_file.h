#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rational.h"

namespace qvl::media::mxf {

// One sound essence track: interleaved little-endian signed PCM spread over essence values.
struct SoundTrack {
  // One essence element value in the file.
  struct Piece {
    uint64_t offset = 0;  // absolute file offset of the value
    uint64_t size = 0;    // bytes
  };

  uint32_t trackNumber = 0;  // bytes 12-15 of the essence element key, big-endian
  int32_t channels = 0;
  int32_t sampleRate = 0;  // whole samples per second
  int32_t bitsPerSample = 0;
  int32_t blockAlign = 0;     // bytes per sample frame, all channels
  uint64_t totalBytes = 0;    // sum of the piece sizes
  std::vector<Piece> pieces;  // in file order
};

// What one read of an MXF file found.
struct File {
  bool ok = false;  // picture essence or at least one usable sound track
  std::string error;
  bool hasVideo = false;
  std::string videoCodec;
  Rational editRate{0, 1};  // of the first picture descriptor
  int64_t duration = 0;     // edit units
  uint32_t width = 0;
  uint32_t height = 0;
  std::string timecode;                 // start timecode of the first usable Timecode Component
  std::string creationTime;             // ISO 8601 UTC
  std::vector<SoundTrack> soundTracks;  // usable tracks in ascending track number
};

}  // namespace qvl::media::mxf
