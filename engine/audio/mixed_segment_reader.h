#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "audio/analysis_options.h"
#include "audio/audio_reader.h"
#include "foundation/cancellation_token.h"

namespace qvl::audio {

// Any stretch of a file's audio as one mono signal at the streams' own rate, mixed with a
// resolved channel choice and the same gains as the analysis stream. Each read seeks anew.
class MixedSegmentReader {
 public:
  struct Part {
    AudioReader reader;
    std::vector<std::pair<int32_t, float>> gains;  // (channel, gain)
  };

  // `options` must be resolved (not ChannelMode::automatic).
  bool open(const std::filesystem::path& path, const AnalysisOptions& options);
  // `out` = the mono mix of reader positions [start, start + length), zeros outside the streams:
  // kReadData, kReadError (with `error` set) or kReadCancelled; `out` is unspecified after a failure.
  int32_t readMixed(int64_t start, int64_t length, std::vector<float>& out, const CancellationToken* token);

  std::vector<Part> parts;  // ascending stream index
  std::string error;
  int32_t sampleRate = 0;   // common rate of all parts
  int64_t startOffset = 0;  // of the first part's stream

 private:
  std::vector<std::vector<float>> planes_;  // one part's read, kept for the next read
};

}  // namespace qvl::audio
