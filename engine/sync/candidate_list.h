#pragma once

#include <cstdint>
#include <vector>

#include "foundation/cancellation_token.h"
#include "fp/feature_set.h"
#include "fp/kept_transforms.h"
#include "fp/offset_candidate.h"
#include "sync/sync_options.h"
#include "sync/sync_result.h"

namespace qvl::sync {

// The distinct candidate offsets of a pair in the order first proposed, one entry per offset.
struct CandidateList {
  std::vector<int64_t> offsets;
  std::vector<CandidateInfo> infos;  // same order as offsets
  // Same order: how strongly the measures proposed each offset, the sum over its proposers of
  // its score relative to that measure's best (1 for a measure's first candidate).
  std::vector<double> proposal;
  // The landmark vote's best smoothed count of agreeing landmark pairs; 0 without a vote.
  double landmarkPeak = 0;

  // Adds one measure's candidates in rank order; one within 2 frames of a listed offset only
  // appends "+" and the measure's name to that entry's source.
  void add(const std::vector<fp::OffsetCandidate>& found, const char* source);
};

// The candidates of the three feature measures (landmarks, onsets, envelopes), in that order;
// false when `token` (may be null) stops it, between two measures or inside the correlations.
// A's transforms are taken from, or kept in, `keptA` when given.
bool gatherCandidates(const fp::FeatureSet& a, const fp::FeatureSet& b, const SyncOptions& options,
                      const CancellationToken* token, CandidateList& list, fp::KeptTransforms* keptA);

}  // namespace qvl::sync
