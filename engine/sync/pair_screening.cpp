#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "fp/offset_evaluation.h"
#include "sync/cand_result.h"
#include "sync/candidate_list.h"
#include "sync/evidence_support.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

// Smoothed votes of landmark pairs agreeing on one offset that chance does not give two files:
// unrelated clips of minutes reach about 6, ten seconds of shared sound far more than 12.
constexpr double kSharedSoundVotes = 12;

}  // namespace

ScreenResult SyncEngine::screenPair(const PreparedMedia& a, const PreparedMedia& b,
                                    const CancellationToken* token) const {
  ScreenResult result;
  const fp::FeatureSet& fa = a.features;
  const fp::FeatureSet& fb = b.features;
  const FrameUnits units = frameUnits(fa.params, options_.segmentSeconds);
  if (fa.fingerprints.empty() || fb.fingerprints.empty() || units.segFrames < 1) return result;

  CandidateList list;
  if (!gatherCandidates(fa, fb, options_, token, list, a.transforms.get())) return result;

  double bestSupport = -1;
  // The most strongly proposed offset at which no neighbour had a segment the fingerprints could judge.
  std::optional<size_t> unjudged;
  for (size_t i = 0; i < list.offsets.size(); ++i) {
    if (isCancelled(token)) return ScreenResult{};
    const int64_t d = list.offsets[i];
    bool judged = false;
    for (int64_t o = d - 1; o <= d + 1; ++o) {
      const fp::OffsetEvaluation e = fp::evaluateOffset(fa, fb, o, units.segFrames, options_.berThreshold, 0.5);
      judged = judged || e.evaluated > 0;
      const double support = fingerprintSupport(e.segments, options_.berThreshold);
      if (support > bestSupport) {
        bestSupport = support;
        result.offsetSeconds = static_cast<double>(o) * units.fs;
        result.matched = e.matched;
        result.evaluated = e.evaluated;
      }
    }
    if (!judged && (!unjudged || list.proposal[i] > list.proposal[*unjudged])) unjudged = i;
  }
  result.found = result.matched > 0;
  // Nothing matched, but an offset was left unjudged rather than disproved (sound too steady for
  // reliable bits, identical masks): only its waveforms can tell, so the pair goes on to be
  // matched, provided its landmarks show that the two files share sound at all. Without that
  // test every pair of such files would cost a full match.
  if (!result.found && unjudged && list.landmarkPeak >= kSharedSoundVotes) {
    result.found = true;
    result.offsetSeconds = static_cast<double>(list.offsets[*unjudged]) * units.fs;
    result.matched = result.evaluated = 0;
  }
  return result;
}

}  // namespace qvl::sync
