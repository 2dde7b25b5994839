#pragma once

#include <cstddef>
#include <memory>

#include "fp/feature_set.h"

namespace qvl::fp {

// Turns the mono analysis signal of one file, pushed in blocks of any length, into its FeatureSet.
// Frames are processed as soon as their long window is complete, through a bounded buffer.
// One extractor belongs to one thread; created, fed, finished once, destroyed.
class FeatureExtractor {
 public:
  // Throws std::invalid_argument "FFT size must be a power of two" for a bad fftSize or longFftSize.
  explicit FeatureExtractor(const FeatureParams& params);
  ~FeatureExtractor();
  FeatureExtractor(const FeatureExtractor&) = delete;
  FeatureExtractor& operator=(const FeatureExtractor&) = delete;

  void push(const float* samples, size_t count);
  // The same as pushing `count` zeros, without storing them: frames that see nothing but the
  // zeros are made without a spectrum, and once their features stop changing, in bulk.
  void pushSilence(int64_t count);
  // Processes the frames that the remaining samples complete, pairs and sorts the landmarks.
  FeatureSet finish();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvl::fp
