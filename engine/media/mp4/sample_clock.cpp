#include "media/mp4/sample_clock.h"

#include <algorithm>
#include <limits>

namespace qvl::media::mp4 {

int64_t editOffset(const Movie& movie, const Track& track) {
  uint64_t offset = 0;
  for (const EditEntry& edit : track.edits) {
    // -1 is the only negative media time (an empty edit); a lower one, such as 0x80000000 in a
    // 32-bit list, is no time in the media. Taken literally it would push the sound billions of
    // units away, where neither the analysis nor the waveform reads would find it in the same
    // place: such a list is ignored and the track starts at its first sample.
    if (edit.mediaTime < -1) return 0;
    if (edit.mediaTime != -1) return static_cast<int64_t>(offset - static_cast<uint64_t>(edit.mediaTime));
    if (movie.timescale == 0) continue;
    // Signed product as stored; 128 bits keep it exact, the sum wraps.
    const __int128 scaled =
        static_cast<__int128>(static_cast<int64_t>(edit.segmentDuration)) * track.timescale / movie.timescale;
    offset += static_cast<uint64_t>(scaled);
  }
  return static_cast<int64_t>(offset);
}

SampleClock::SampleClock(const Movie& movie, const Track& track)
    : track_(&track), dts_(static_cast<uint64_t>(editOffset(movie, track))) {
  for (const auto& run : track.sttsRuns) left_ += run.count;
  if (!track.sttsRuns.empty()) sttsLeft_ = track.sttsRuns[0].count;
  if (!track.cttsRuns.empty()) cttsLeft_ = track.cttsRuns[0].count;
  settle();
}

uint64_t SampleClock::uniform() const {
  if (done()) return 0;
  return ctts_ < track_->cttsRuns.size() ? std::min(sttsLeft_, cttsLeft_) : sttsLeft_;
}

void SampleClock::skip(uint64_t n) {
  while (n > 0 && !done()) {
    const uint64_t take = std::min(n, uniform());
    dts_ += take * delta();  // below 2^64: take <= 2^32 and delta < 2^32
    sttsLeft_ -= take;
    if (ctts_ < track_->cttsRuns.size()) cttsLeft_ -= take;
    left_ -= take;
    n -= take;
    settle();
  }
}

// Moves past exhausted and empty runs; samples after the last ctts run keep offset 0.
void SampleClock::settle() {
  const auto& stts = track_->sttsRuns;
  const auto& ctts = track_->cttsRuns;
  while (sttsLeft_ == 0 && stts_ < stts.size() && ++stts_ < stts.size()) sttsLeft_ = stts[stts_].count;
  while (cttsLeft_ == 0 && ctts_ < ctts.size() && ++ctts_ < ctts.size()) cttsLeft_ = ctts[ctts_].count;
  if (stts_ >= stts.size()) left_ = 0;
}

}  // namespace qvl::media::mp4
