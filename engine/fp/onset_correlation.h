#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/cancellation_token.h"
#include "fp/feature_set.h"
#include "fp/kept_transforms.h"
#include "fp/offset_candidate.h"

namespace qvl::fp {

// The onset series ready for correlation: log1p of the onset, 0 in frames quieter than the
// set's silence floor, with the mean over all frames removed.
std::vector<float> normalizedOnset(const FeatureSet& features);

// Offsets at which the onset series of A and B correlate best over the whole files. With
// phat the correlation is whitened (phase transform; about 1 for a perfect match), without
// it the score is the plain sum of products. Candidates lie more than 3 frames apart. A's
// transforms are taken from, or kept in, `keptA` when given. None once `token` is set, looked at
// before and after each transform.
std::vector<OffsetCandidate> onsetCorrelation(const FeatureSet& a, const FeatureSet& b, size_t topN, bool phat,
                                              KeptTransforms* keptA = nullptr,
                                              const CancellationToken* token = nullptr);

// Offsets within -maxLag ... maxLag at which the onset series of A and B correlate best, as the
// Pearson correlation of their overlapping frames (1 for a perfect match); offsets overlapping
// by fewer than 150 frames (or the shorter file) and negative correlations score 0. Candidates
// lie more than 3 frames apart. A negative maxLag gives none.
std::vector<OffsetCandidate> onsetNcc(const FeatureSet& a, const FeatureSet& b, int64_t maxLag, size_t topN);

}  // namespace qvl::fp
