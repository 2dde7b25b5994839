#include "fp/offset_evaluation.h"

#include <algorithm>

#include "fp/bit_error_count.h"

namespace qvl::fp {
namespace {

double upperMedian(std::vector<double> values) {
  if (values.empty()) return 0.5;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

QVL_COUNTS_BITS double rangeBer(const FeatureSet& a, const FeatureSet& b, int64_t offset, int64_t from, int64_t to,
                                int64_t* validFrames) {
  const int64_t nA = comparableFrames(a), nB = comparableFrames(b);
  if (validFrames) *validFrames = 0;
  // A frame i pairs with B frame j = i - offset; both need 0 < frame < count.
  if (offset >= nA || offset <= -nB) return 0.5;
  const int64_t begin = std::max({from, int64_t{1}, offset + 1});
  const int64_t end = std::min({to, nA, offset + nB});

  const BitComparison compare(a, b);
  BitErrorCount count;
  for (int64_t i = begin; i < end; ++i) {
    const size_t ia = static_cast<size_t>(i), ib = static_cast<size_t>(i - offset);
    if (compare.loudA(ia) && compare.loudB(ib)) compare.add(ia, ib, count);
  }
  if (validFrames) *validFrames = count.counted;
  return count.rate();
}

OffsetEvaluation evaluateOffset(const FeatureSet& a, const FeatureSet& b, int64_t offset, int64_t segFrames,
                                double berThreshold, double minValidFraction) {
  const int64_t nA = comparableFrames(a), nB = comparableFrames(b);
  OffsetEvaluation result;
  result.offsetFrames = offset;
  result.firstFrame = std::max<int64_t>(offset, 0);
  result.endFrame = offset >= nA ? nA : std::min(offset + nB, nA);
  const int64_t segment = std::max<int64_t>(segFrames, 1);

  std::vector<double> evaluatedBers, matchedBers;
  for (int64_t start = result.firstFrame; start < result.endFrame;) {
    const int64_t end = result.endFrame - start <= segment ? result.endFrame : start + segment;
    const int64_t length = end - start;
    if (length < segment / 2) break;

    SegmentMatch match;
    match.startFrameA = start;
    match.frames = length;
    match.ber = rangeBer(a, b, offset, start, end, &match.validFrames);
    double level = 0;
    for (int64_t t = start; t < end; ++t) level += a.energyDb[static_cast<size_t>(t)];
    match.levelDb = level / static_cast<double>(length);
    match.evaluated = static_cast<double>(match.validFrames) >= static_cast<double>(length) * minValidFraction;
    match.matched = match.evaluated && match.ber < berThreshold;
    if (match.evaluated) evaluatedBers.push_back(match.ber);
    if (match.matched) matchedBers.push_back(match.ber);
    result.segments.push_back(match);
    start = end;
  }
  result.evaluated = static_cast<int32_t>(evaluatedBers.size());
  result.matched = static_cast<int32_t>(matchedBers.size());
  result.medianBer = upperMedian(std::move(evaluatedBers));
  result.medianMatchedBer = upperMedian(std::move(matchedBers));
  return result;
}

}  // namespace qvl::fp
