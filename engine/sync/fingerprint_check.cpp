/*
 * Tests proposed offsets against the fingerprints and ranks the outcomes. checkOffset also
 * evaluates both neighbouring frames, so a proposal that is one frame off still finds its match.
 * fingerprintOrder sorts indices rather than the evaluations themselves, which leaves the moving
 * to its caller.
 */
#include "sync/fingerprint_check.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "sync/evidence_support.h"

namespace qvl::sync {

fp::OffsetEvaluation checkOffset(const fp::FeatureSet& a, const fp::FeatureSet& b, int64_t d, int64_t segFrames,
                                 double berThreshold) {
  std::array<fp::OffsetEvaluation, 3> tested;
  for (int64_t k = 0; k < 3; ++k) tested[k] = fp::evaluateOffset(a, b, d - 1 + k, segFrames, berThreshold, 0.5);
  // Without this exit, three equal results would fall to the tie rule below, which keeps d - 1.
  if (std::all_of(tested.begin(), tested.end(), [](const fp::OffsetEvaluation& e) { return e.evaluated == 0; }))
    return std::move(tested[1]);
  size_t kept = 0;
  for (size_t k = 1; k < 3; ++k)
    if (tested[k].matched > tested[kept].matched ||
        (tested[k].matched == tested[kept].matched && tested[k].medianBer < tested[kept].medianBer))
      kept = k;
  return std::move(tested[kept]);
}

std::vector<size_t> fingerprintOrder(const std::vector<fp::OffsetEvaluation>& evaluations,
                                     const std::vector<double>& proposal, double berThreshold) {
  // Computed once per candidate, as the comparison below reads these sums many times.
  std::vector<double> support;
  for (const fp::OffsetEvaluation& e : evaluations) support.push_back(fingerprintSupport(e.segments, berThreshold));
  std::vector<size_t> order(evaluations.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const fp::OffsetEvaluation& ex = evaluations[x];
    const fp::OffsetEvaluation& ey = evaluations[y];
    if (support[x] != support[y]) return support[x] > support[y];
    if (ex.matched != ey.matched) return ex.matched > ey.matched;
    const bool unknownX = ex.evaluated == 0, unknownY = ey.evaluated == 0;
    // With equal support and no match on either side, an offset with no evaluated segment goes
    // ahead of one with 12 evaluated segments.
    if (unknownX != unknownY) return unknownX;
    if (unknownX) return proposal[x] > proposal[y];
    return ex.medianBer < ey.medianBer;
  });
  return order;
}

}  // namespace qvl::sync
