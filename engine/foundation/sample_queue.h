#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl {

// A first-in first-out queue of samples whose live part is one contiguous run: blocks of any
// length are pushed at the back, read in place at the front and dropped from the front. Dropped
// space is reclaimed only once it outnumbers the live samples, so every sample is moved at most
// once on average, however small the blocks (no shift of the whole queue per block).
class SampleQueue {
 public:
  size_t size() const { return storage_.size() - head_; }
  bool empty() const { return storage_.size() == head_; }
  // The live samples, oldest first; valid until the next push or drop.
  const float* data() const { return storage_.data() + head_; }
  // Samples dropped since construction or clear(): the stream index of data()[0].
  int64_t dropped() const { return dropped_; }

  void push(const float* samples, size_t count) { storage_.insert(storage_.end(), samples, samples + count); }
  void push(float sample) { storage_.push_back(sample); }
  void pushSilence(size_t count) { storage_.resize(storage_.size() + count, 0.0f); }

  // Removes the `count` oldest samples, or all of them when fewer are queued.
  void drop(size_t count) {
    count = std::min(count, size());
    head_ += count;
    dropped_ += static_cast<int64_t>(count);
    if (head_ == storage_.size()) {
      storage_.clear();
      head_ = 0;
    } else if (head_ >= kReclaimAfter && head_ >= size()) {
      storage_.erase(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

  // Drops every live sample and moves the stream index on to `index` (not below the end of the
  // queue): the samples in between were silence that nothing needs to read.
  void restartAt(int64_t index) {
    dropped_ = std::max(index, dropped_ + static_cast<int64_t>(size()));
    storage_.clear();
    head_ = 0;
  }

  void clear() {
    storage_.clear();
    head_ = 0;
    dropped_ = 0;
  }

 private:
  static constexpr size_t kReclaimAfter = 4096;  // dropped samples worth a move of the live ones

  std::vector<float> storage_;  // [0, head_) dropped, [head_, end) live
  size_t head_ = 0;
  int64_t dropped_ = 0;
};

}  // namespace qvl
