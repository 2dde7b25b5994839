#pragma once

#include <cstddef>
#include <vector>

#include "fp/feature_set.h"
#include "fp/offset_candidate.h"

namespace qvl::fp {

// Offsets at which the sub-fingerprints of A and B agree best, searched over every offset whose
// overlap reaches 150 frames (or the shorter file). Each offset samples about `stride` frame
// pairs of its overlap, with the gates of a bit-error rate, and needs 50 counted pairs to score;
// the score is 0.5 minus the rate (0.5 for identical reliable bits). Candidates lie more than 3
// frames apart. A stride of 0 counts as 1.
std::vector<OffsetCandidate> fingerprintScan(const FeatureSet& a, const FeatureSet& b, size_t topN, size_t stride);

}  // namespace qvl::fp
