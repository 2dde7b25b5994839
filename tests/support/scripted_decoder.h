#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_desc.h"

namespace qvl::test {

// Decoders that play a script, for driving the audio readers without a file.

// Hands out the given blocks in order, then `finalStatus` for ever. Seeks are recorded and
// answered with `seekResult`; they do not move the script.
class ScriptedDecoder : public audio::detail::AudioDecoder {
 public:
  explicit ScriptedDecoder(std::vector<audio::detail::DecodedBlock> blocks, int32_t finalStatus = audio::kReadEnd,
                           std::string finalText = {})
      : blocks_(std::move(blocks)), finalStatus_(finalStatus), finalText_(std::move(finalText)) {}

  int32_t next(audio::detail::DecodedBlock& out, const CancellationToken*) override {
    if (index_ >= blocks_.size()) {
      error = finalText_;
      return finalStatus_;
    }
    out = blocks_[index_++];
    return audio::kReadData;
  }
  bool seek(int64_t sample) override {
    seeks.push_back(sample);
    return seekResult;
  }

  std::vector<int64_t> seeks;
  bool seekResult = true;

 private:
  std::vector<audio::detail::DecodedBlock> blocks_;
  size_t index_ = 0;
  int32_t finalStatus_;
  std::string finalText_;
};

// Deterministic, different for every channel and position, exactly representable.
inline float syntheticSample(int32_t channel, int64_t position) {
  const uint64_t h = static_cast<uint64_t>(position) * 2654435761u + static_cast<uint64_t>(channel) * 40503u;
  return static_cast<float>(static_cast<int32_t>((h >> 7) & 0xFFFF) - 32768) / 32768.0f;
}

// A stream of `length` synthetic samples per channel in blocks of `blockFrames`, with timestamps
// unless told otherwise. Positions from `gapAt` on are stamped `gapLength` later (a timestamp
// jump); a seek resumes `resumeLateBy` samples after the wanted position; cancellation is polled.
class SignalDecoder : public audio::detail::AudioDecoder {
 public:
  struct Script {
    int64_t length = 0;
    int32_t channels = 2;
    int32_t blockFrames = 1024;
    bool timestamps = true;
    int64_t resumeLateBy = 0;
    bool refuseSeek = false;
    int64_t gapAt = -1;
    int64_t gapLength = 0;
    int64_t failAt = -1;  // returns kReadError with `failText` once the position reaches it
    std::string failText = {};
  };

  explicit SignalDecoder(Script script) : s_(std::move(script)) {}

  static audio::AudioStreamDesc describe(const Script& script, int32_t rate) {
    audio::AudioStreamDesc d;
    d.index = 0;
    d.sampleRate = rate;
    d.channels = script.channels;
    d.length = script.length;
    return d;
  }

  int32_t next(audio::detail::DecodedBlock& out, const CancellationToken* token) override {
    if (isCancelled(token)) return audio::kReadCancelled;
    if (s_.failAt >= 0 && position_ >= s_.failAt) {
      error = s_.failText;
      return audio::kReadError;
    }
    if (position_ >= s_.length) return audio::kReadEnd;
    int64_t n = std::min<int64_t>(s_.blockFrames, s_.length - position_);
    if (s_.gapAt > position_) n = std::min(n, s_.gapAt - position_);
    out.frames = static_cast<int32_t>(n);
    out.start = !s_.timestamps ? audio::kUnknownPosition
                               : position_ + (s_.gapAt >= 0 && position_ >= s_.gapAt ? s_.gapLength : 0);
    out.planes.assign(static_cast<size_t>(s_.channels), std::vector<float>(static_cast<size_t>(n)));
    for (int32_t c = 0; c < s_.channels; ++c)
      for (int64_t i = 0; i < n; ++i) out.planes[c][i] = syntheticSample(c, position_ + i);
    position_ += n;
    return audio::kReadData;
  }

  bool seek(int64_t sample) override {
    seeks.push_back(sample);
    if (s_.refuseSeek) return false;
    position_ = sample + s_.resumeLateBy;
    return true;
  }

  std::vector<int64_t> seeks;

 private:
  Script s_;
  int64_t position_ = 0;
};

}  // namespace qvl::test
