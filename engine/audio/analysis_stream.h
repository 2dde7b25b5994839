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

// The chosen channels of one file as one mono signal at the analysis rate, in blocks: one pipe per
// source stream (reader, channel gains, resampler), the pipes' outputs summed.
class AnalysisStream {
 public:
  // One source stream, kept continuous: gaps become silence, overlaps are dropped.
  struct Pipe {
    AudioReader reader;
    std::optional<StreamResampler> resampler;
    std::vector<std::pair<int32_t, float>> gains;  // (channel, gain)
    int64_t nextPos = 0;                           // reader position up to which the stream is covered
    int64_t gapFilled = 0;                         // silence inserted for gaps
    int64_t overlapDropped = 0;                    // overlapping samples dropped
    int64_t decoded = 0;                           // samples of the stream's own audio taken in
    int64_t fileEnd = -1;  // where the file says it ends, in stream samples; -1 when it does not
    bool ended = false;
    SampleQueue out;         // resampled, not yet delivered
    std::vector<float> mix;  // one block's mono mix
    // A gap is fed one piece per pull, so its silence never piles up beyond one piece and a
    // cancellation is seen between pieces; the block after the gap waits here.
    AudioChunk pending;
    bool hasPending = false;
    bool gapJudged = false;
    int64_t gapLeft = 0;
    // The block after `pending`, read ahead to judge a long gap; the end met there.
    AudioChunk following;
    bool hasFollowing = false;
    bool endAhead = false;

    // Decodes one more block (or one more piece of a gap) into `out`: kReadData, kReadEnd once
    // ended, kReadError with `err` set, kReadCancelled.
    int32_t pull(const CancellationToken* token, std::string& err);

   private:
    int32_t take(AudioChunk& chunk, const CancellationToken* token, std::string& err);
    int32_t judgeGap(const CancellationToken* token, std::string& err);
    void feedGapPiece();
    void consume(const AudioChunk& chunk);
  };

  bool open(const std::filesystem::path& path, const AnalysisOptions& options);
  // The same on a file already parsed.
  bool open(const std::shared_ptr<const ParsedMedia>& media, const AnalysisOptions& options);
  // Clears `out` and fills it with the next block: kReadData, kReadEnd, kReadError, kReadCancelled.
  int32_t read(std::vector<float>& out, const CancellationToken* token);

  const AudioStreamDesc& source() const;  // the first pipe's stream
  int64_t gapSamplesFilled() const;       // largest over the pipes
  int64_t overlapSamplesDropped() const;  // largest over the pipes
  int64_t decodeErrors() const;           // sum over the pipes
  int32_t totalChannels() const;          // sum over the pipes

  std::vector<std::unique_ptr<Pipe>> pipes;  // ascending stream index
  AnalysisOptions options;                   // in force, after resolving ChannelMode::automatic
  std::string error;
  int64_t delivered = 0;  // mono samples delivered since open
  AudioStreamDesc emptyDesc;
};

}  // namespace qvl::audio
