#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/analysis_options.h"
#include "audio/parsed_media.h"
#include "foundation/file_stamp.h"

namespace qvl::audio {

// Seconds of audio over which the analysis and the export's media description measure a file's
// channels: one measurement, so that either may take the other's result.
constexpr double kChannelMeasureSeconds = 30.0;

// One channel of one listed stream, as the automatic choice measured it.
struct ChannelStats {
  int32_t stream = 0;
  int32_t channel = 0;
  int32_t sampleRate = 0;
  double levelDb = -200.0;   // power without DC, relative to a full-scale square wave
  double correlation = 0.0;  // with the loudest channel
  bool used = false;
  bool inverted = false;  // enters with gain -1
  std::string reason;     // why it was left out
};

struct ChannelSelectionResult {
  bool ok = false;
  std::string error;
  AnalysisOptions options;  // the kept channels as sources, or the mix when all are silent
  std::vector<ChannelStats> stats;
  // "s0c0-s0c1", "s0c0; excluded: s0c1 (silent)", ...; each list names its first 8 channels and
  // counts the rest ("s0c0+s0c1+...+s0c7 and 56 more").
  std::string description;
};

// Resolves ChannelMode::automatic by measuring every channel of every stream over `seconds` of audio (five
// windows spread over the file, or one at the start of a short file): silent channels, channels
// 35 dB below the loudest and channels at another rate are left out, channels that correlate
// negatively with the loudest are inverted. Other modes pass through. Only the first 64 channels
// of the file are measured (the rest are left out), and a window is read in pieces: the memory
// it takes does not grow with the streams and channels a file declares.
ChannelSelectionResult resolveChannels(const std::filesystem::path& path, const AnalysisOptions& options,
                                       double seconds);
// The same on a file already parsed.
ChannelSelectionResult resolveChannels(const std::shared_ptr<const ParsedMedia>& media, const AnalysisOptions& options,
                                       double seconds);

// One channel of one listed stream (the stream's `index`).
struct ChannelRef {
  int32_t stream = 0;
  int32_t channel = 0;

  bool operator==(const ChannelRef&) const = default;
};

// The channels a resolution measured above the silent level, in the order of its records; none
// when it failed or measured nothing.
std::vector<ChannelRef> audibleChannels(const ChannelSelectionResult& measured);

// What an automatic resolution over kChannelMeasureSeconds found audible in one file, with the
// file's stamp from before it was read: a later reader of the file may take this instead of
// decoding it again while the stamp still holds.
struct MeasuredChannels {
  FileStamp stamp;
  std::vector<ChannelRef> audible;
};

}  // namespace qvl::audio
