#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fp/feature_set.h"
#include "fp/offset_evaluation.h"

namespace qvl::sync {

// The fingerprint test of a proposed offset d: the best of d - 1, d and d + 1 by more matched
// segments, then a lower median rate, the earliest on a tie. When none of the three has an
// evaluated segment the fingerprints cannot tell them apart, and d itself is kept.
fp::OffsetEvaluation checkOffset(const fp::FeatureSet& a, const fp::FeatureSet& b, int64_t d, int64_t segFrames,
                                 double berThreshold);

// The order in which checked candidates go on to the waveform stage (stable): more fingerprint
// support, then more matched segments; then the candidates without any evaluated segment, which
// the fingerprints left unknown rather than disproved, by `proposal` (how strongly the measures
// proposed them, same order as `evaluations`); then a lower median rate.
std::vector<size_t> fingerprintOrder(const std::vector<fp::OffsetEvaluation>& evaluations,
                                     const std::vector<double>& proposal, double berThreshold);

}  // namespace qvl::sync
