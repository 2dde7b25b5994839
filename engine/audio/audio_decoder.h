#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "audio/channel_selection.h"
#include "foundation/cancellation_token.h"

namespace qvl::audio {

// Status codes of every audio read.
inline constexpr int32_t kReadData = 0;
inline constexpr int32_t kReadEnd = 1;
inline constexpr int32_t kReadError = 2;
inline constexpr int32_t kReadCancelled = 3;

// A position nobody can tell.
inline constexpr int64_t kUnknownPosition = std::numeric_limits<int64_t>::min();

namespace detail {

// What a decoder delivers: planar float samples, nominal full scale ±1.
struct DecodedBlock {
  int64_t start = kUnknownPosition;  // in the decoder's own sample count
  int32_t frames = 0;                // samples per channel
  std::vector<std::vector<float>> planes;
};

// A file's audio stream, decoded block by block. Used by one thread at a time.
class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;
  // kReadData with a block in `out`, kReadEnd, kReadError or kReadCancelled.
  virtual int32_t next(DecodedBlock& out, const CancellationToken* token) = 0;
  // Continue from decoder position `sample`; the decoder may resume elsewhere.
  virtual bool seek(int64_t sample) = 0;
  // From the next block on, the planes of channels outside the selection may come empty.
  virtual void select(const ChannelSelection& selection) { selection_ = selection; }

  int64_t decodeErrors = 0;  // packets or frames that failed and were skipped
  std::string error;         // why the last next() returned kReadError; empty when it has no text

 protected:
  ChannelSelection selection_;
};

}  // namespace detail
}  // namespace qvl::audio
