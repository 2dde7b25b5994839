#include <algorithm>
#include <cmath>
#include <vector>

#include "fp/offset_evaluation.h"
#include "sync/cand_result.h"
#include "sync/candidate_list.h"
#include "sync/evidence_support.h"
#include "sync/sync_engine.h"

namespace qvl::sync {

ScreenResult SyncEngine::screenPair(const PreparedMedia& a, const PreparedMedia& b) const {
  ScreenResult result;
  const fp::FeatureSet& fa = a.features;
  const fp::FeatureSet& fb = b.features;
  const FrameUnits units = frameUnits(fa.params, options_.segmentSeconds);
  if (fa.fingerprints.empty() || fb.fingerprints.empty() || units.segFrames < 1) return result;

  CandidateList list;
  gatherCandidates(fa, fb, options_, nullptr, list);

  double bestSupport = -1;
  for (int64_t d : list.offsets) {
    for (int64_t o = d - 1; o <= d + 1; ++o) {
      const fp::OffsetEvaluation e = fp::evaluateOffset(fa, fb, o, units.segFrames, options_.berThreshold, 0.5);
      const double support = fingerprintSupport(e.segments, options_.berThreshold);
      if (support > bestSupport) {
        bestSupport = support;
        result.offsetSeconds = static_cast<double>(o) * units.fs;
        result.matched = e.matched;
        result.evaluated = e.evaluated;
      }
    }
  }
  result.found = result.matched > 0;
  return result;
}

}  // namespace qvl::sync
