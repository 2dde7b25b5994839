#pragma once

#include <cstdint>

#include "media/mp4/movie.h"

namespace qvl::media::mp4 {

// Edit list offset of a track in track timescale units: the empty edits before the first real
// edit, minus that edit's media time; 0 when that media time is negative (not a time: the list
// is ignored). Arithmetic wraps modulo 2^64 on hostile values.
int64_t editOffset(const Movie& movie, const Track& track);

// Walks a track's decode and presentation times in decode order over its stts and ctts runs,
// a stretch of equally spaced samples at a time. Times wrap modulo 2^64 on hostile tables.
class SampleClock {
 public:
  SampleClock(const Movie& movie, const Track& track);

  bool done() const { return left_ == 0; }
  int64_t dts() const { return static_cast<int64_t>(dts_); }
  int64_t pts() const { return static_cast<int64_t>(dts_ + static_cast<uint64_t>(int64_t{offset()})); }
  // Decode-time step from the current sample to the next.
  uint32_t delta() const { return track_->sttsRuns[stts_].delta; }
  // Samples from the current one on that share its delta and composition offset; 0 when done.
  uint64_t uniform() const;
  // Samples not yet passed (the stts counts add up to the track's time sample count).
  uint64_t remaining() const { return left_; }
  // Passes over n samples (fewer at the end).
  void skip(uint64_t n);

 private:
  int32_t offset() const { return ctts_ < track_->cttsRuns.size() ? track_->cttsRuns[ctts_].offset : 0; }
  void settle();

  const Track* track_;
  uint64_t left_ = 0;
  uint64_t dts_ = 0;
  size_t stts_ = 0;
  uint64_t sttsLeft_ = 0;
  size_t ctts_ = 0;
  uint64_t cttsLeft_ = 0;
};

}  // namespace qvl::media::mp4
