#pragma once

#include <cstddef>
#include <vector>

#include "foundation/cancellation_token.h"
#include "fp/feature_set.h"
#include "fp/kept_transforms.h"
#include "fp/offset_candidate.h"

namespace qvl::fp {

// Offsets at which the six band envelopes of A and B, each standardised, correlate best on
// average. The score behaves like a z-value of the mean band correlation; offsets whose
// overlap is shorter than min(150, nA, nB) frames score 0. Candidates lie more than 10
// frames apart. Sets without exactly six envelope values per frame give none, and so does a
// set token, looked at before each band and after A's spectrum of it. A's transforms are taken
// from, or kept in, `keptA` when given.
std::vector<OffsetCandidate> multibandEnvelopeCorrelation(const FeatureSet& a, const FeatureSet& b, size_t topN,
                                                          KeptTransforms* keptA = nullptr,
                                                          const CancellationToken* token = nullptr);

}  // namespace qvl::fp
