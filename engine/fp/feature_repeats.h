#pragma once

#include <cstdint>
#include <vector>

#include "fp/feature_set.h"

namespace qvl::fp {

// Frames [at, at + count) that equal the frame before them in every per-frame value: the silence
// of a filled gap, stored once.
struct FrameRepeat {
  uint64_t at = 0;
  uint64_t count = 0;

  friend bool operator==(const FrameRepeat&, const FrameRepeat&) = default;
};

// Repeated frames a file may hold: the frames of the longest silence its gaps may fill.
uint64_t mostRepeatedFrames(const FeatureParams& params);

// The runs of at least a few repeated frames, in order, together no more than `most` frames.
std::vector<FrameRepeat> frameRepeats(const FeatureSet& features, uint64_t most);

}  // namespace qvl::fp
