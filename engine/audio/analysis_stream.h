#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/analysis_options.h"
#include "audio/audio_reader.h"
#include "audio/stream_resampler.h"
#include "foundation/cancellation_token.h"
#include "foundation/sample_queue.h"

namespace qvl::audio {

// Silence a file may gain from its time stamps, all gaps together: its sound and the gaps between
// stay on the one time line that segment reads and exports use, and a file that asks for more is
// refused rather than analysed for days of nothing.
constexpr int64_t kMostGapSeconds = 24 * 3600;
constexpr const char* kGapsTooLongText = "Time stamps leave more than 24 hours of gaps";

// The chosen channels of one file as one mono signal at the analysis rate, in blocks: one pipe per
// source stream (reader, channel gains, resampler), the pipes' outputs summed. A run of silence
// (a filled gap) may come as a count of zeros instead of samples.
class AnalysisStream {
 public:
  // One source stream, kept continuous on its time stamps: gaps become silence, overlaps are
  // dropped.
  struct Pipe {
    AudioReader reader;
    std::optional<StreamResampler> resampler;
    std::vector<std::pair<int32_t, float>> gains;  // (channel, gain)
    int64_t nextPos = 0;                           // reader position up to which the stream is covered
    int64_t gapFilled = 0;                         // silence inserted for gaps
    int64_t overlapDropped = 0;                    // overlapping samples dropped
    bool ended = false;
    SampleQueue out;         // resampled, not yet delivered
    int64_t silence = 0;     // zeros that follow `out`, counted, not stored; nothing follows them yet
    std::vector<float> mix;  // one block's mono mix
    AudioChunk pending;      // the block after a gap, waiting until the gap's silence is delivered
    bool hasPending = false;

    // Decodes one more block (or fills one gap) into `out` and `silence`: kReadData, kReadEnd once
    // ended, kReadError with `err` set, kReadCancelled.
    int32_t pull(const CancellationToken* token, std::string& err);

   private:
    void consume(const AudioChunk& chunk);
  };

  bool open(const std::filesystem::path& path, const AnalysisOptions& options);
  // The same on a file already parsed.
  bool open(const std::shared_ptr<const ParsedMedia>& media, const AnalysisOptions& options);
  // Clears `out` and fills it with the next block: kReadData, kReadEnd, kReadError, kReadCancelled.
  int32_t read(std::vector<float>& out, const CancellationToken* token);
  // The same, except that a run of silence comes as its length in `silence` with `out` empty
  // (otherwise `silence` is 0).
  int32_t read(std::vector<float>& out, int64_t& silence, const CancellationToken* token);

  const AudioStreamDesc& source() const;  // the first pipe's stream
  int64_t gapSamplesFilled() const;       // largest over the pipes
  int64_t overlapSamplesDropped() const;  // largest over the pipes
  int64_t decodeErrors() const;           // sum over the pipes
  int32_t totalChannels() const;          // sum over the pipes

  std::vector<std::unique_ptr<Pipe>> pipes;  // ascending stream index
  AnalysisOptions options;                   // in force, after resolving ChannelMode::automatic
  std::string error;
  int64_t delivered = 0;  // mono samples delivered since open, silence included
  AudioStreamDesc emptyDesc;

 private:
  int32_t readBlock(std::vector<float>& out, int64_t& silence, int64_t mostSilence, const CancellationToken* token);
};

}  // namespace qvl::audio
