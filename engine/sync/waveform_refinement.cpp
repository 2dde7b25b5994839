#include "sync/waveform_refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "sync/evidence_support.h"
#include "sync/statistics.h"

namespace qvl::sync {
namespace {

std::vector<const fp::SegmentMatch*> matchedSegments(const fp::OffsetEvaluation& e) {
  std::vector<const fp::SegmentMatch*> out;
  for (const fp::SegmentMatch& s : e.segments)
    if (s.matched) out.push_back(&s);
  return out;
}

// A window of `windowSeconds` centred in the matched segment that lies in [s, s + p), nearest
// the slice's middle m.
std::optional<double> segmentWindow(const std::vector<const fp::SegmentMatch*>& matched, double fs, double window,
                                    double s, double p, double m) {
  std::optional<double> best;
  double bestDistance = 0;
  for (const fp::SegmentMatch* seg : matched) {
    const double w = static_cast<double>(seg->startFrameA) * fs +
                     std::max(0.0, (static_cast<double>(seg->frames) * fs - window) / 2);
    if (w < s || w >= s + p) continue;
    if (!best || std::fabs(w - m) < bestDistance) best = w, bestDistance = std::fabs(w - m);
  }
  return best;
}

// How many of the k frames from time t on sound in both files at offset d (frames of B are
// those of A less d).
int64_t soundingFrames(const fp::FeatureSet& a, const fp::FeatureSet& b, double fs, int64_t k, int64_t d, double t) {
  const auto nA = static_cast<int64_t>(a.energyDb.size()), nB = static_cast<int64_t>(b.energyDb.size());
  const auto floorA = static_cast<float>(a.params.silenceDb), floorB = static_cast<float>(b.params.silenceDb);
  const auto first = static_cast<int64_t>(std::floor(t / fs));
  int64_t active = 0;
  for (int64_t f = first; f < first + k; ++f)
    if (f >= 0 && f - d >= 0 && f < nA && f - d < nB && a.energyDb[static_cast<size_t>(f)] >= floorA &&
        b.energyDb[static_cast<size_t>(f - d)] >= floorB)
      ++active;
  return active;
}

// The first start from m on, a window apart, where both files sound in three quarters of the frames.
std::optional<double> activeWindow(const fp::FeatureSet& a, const fp::FeatureSet& b, double fs, double window,
                                   int64_t d, double m, double limit) {
  if (m >= limit) return std::nullopt;
  const auto k = static_cast<int64_t>(window / fs);
  if (k < 1) return m;
  for (double t = m; t < limit; t += window)
    if (soundingFrames(a, b, fs, k, d, t) >= 3 * k / 4) return t;
  return std::nullopt;
}

// Of the starts from s on, a quarter window apart and below `limit`, the one whose window holds
// the most frames where both files sound (the earliest on a tie); none when that is under an
// eighth of the window, too little sound to measure an offset on.
std::optional<double> mostSoundingWindow(const fp::FeatureSet& a, const fp::FeatureSet& b, double fs, double window,
                                         int64_t d, double s, double limit) {
  if (s >= limit) return std::nullopt;
  const auto k = static_cast<int64_t>(window / fs);
  if (k < 1) return s;
  std::optional<double> best;
  int64_t bestActive = std::max<int64_t>(k / 16, 1) - 1;
  for (double t = s; t < limit; t += window / 4) {
    const int64_t active = soundingFrames(a, b, fs, k, d, t);
    if (active > bestActive) best = t, bestActive = active;
  }
  return best;
}

// Clocks of real devices part by far less than this; a steeper line through window offsets is no drift.
constexpr double kMaxDriftPerSecond = 300e-6;

// For two devices whose clocks run apart the offset changes along the overlap, and windows far
// apart miss each other by more than the tolerance, so that no cluster holds them. This is the
// line through the strong windows' (time, offset) points, no steeper than a clock drift, that
// the most of them lie on within `tolerance` seconds, refitted to those; none when fewer than
// `atLeast` do.
std::optional<LineFit> driftLine(const std::vector<double>& times, const std::vector<double>& offsets, double tolerance,
                                 size_t atLeast) {
  const auto onLine = [&](double offset, double slope, double time) {
    std::vector<size_t> members;
    for (size_t k = 0; k < times.size(); ++k)
      if (std::fabs(offsets[k] - (offset + slope * (times[k] - time))) <= tolerance) members.push_back(k);
    return members;
  };
  std::vector<size_t> best;
  for (size_t i = 0; i < times.size(); ++i)
    for (size_t j = i + 1; j < times.size(); ++j) {
      if (!(times[j] != times[i])) continue;
      const double slope = (offsets[j] - offsets[i]) / (times[j] - times[i]);
      if (!(std::fabs(slope) <= kMaxDriftPerSecond)) continue;
      if (std::vector<size_t> members = onLine(offsets[i], slope, times[i]); members.size() > best.size())
        best = std::move(members);
    }
  if (best.size() < atLeast) return std::nullopt;
  std::vector<double> t, x;
  for (const size_t k : best) {
    t.push_back(times[k]);
    x.push_back(offsets[k]);
  }
  const LineFit fit = fitLine(t, x);
  if (!(std::fabs(fit.slope) <= kMaxDriftPerSecond)) return std::nullopt;
  return fit;
}

}  // namespace

std::vector<double> planWindows(const fp::FeatureSet& a, const fp::FeatureSet& b, const SyncOptions& options,
                                const FrameUnits& units, const fp::OffsetEvaluation& e) {
  const double fs = units.fs, window = options.windowSeconds;
  const double overlap = static_cast<double>(e.endFrame - e.firstFrame) * fs;
  if (!(overlap > 0)) return {};
  const auto minutes = static_cast<int64_t>(std::min(overlap / 60.0, 1e9));
  const int64_t n = std::max<int64_t>(std::min<int64_t>(minutes, options.maxWindows), options.minWindows);
  if (n < 1) return {};
  const double p = (overlap - window) / static_cast<double>(n);
  if (!(p > 0)) return {};

  const auto matched = matchedSegments(e);
  const double first = static_cast<double>(e.firstFrame) * fs;
  std::vector<double> starts;
  if (p > window) {
    for (int64_t i = 0; i < n; ++i) {
      const double s = first + static_cast<double>(i) * p;
      const double m = s + p / 2;
      std::optional<double> start = segmentWindow(matched, fs, window, s, p, m);
      if (!start) start = activeWindow(a, b, fs, window, e.offsetFrames, m, s + p - window / 2);
      if (start) starts.push_back(*start);
    }
    return starts;
  }
  // Slices this short leave no room for a window beside their middle: cut the overlap into
  // slices that each hold a whole window instead, and in each take the window that holds the
  // most sound, since in a short overlap every sound counts, a clap as much as a sentence.
  const int64_t count = std::min<int64_t>(n, static_cast<int64_t>(overlap / window));
  const double q = overlap / static_cast<double>(count);
  for (int64_t i = 0; i < count; ++i) {
    const double s = first + static_cast<double>(i) * q;
    std::optional<double> start = segmentWindow(matched, fs, window, s, q, s + q / 2);
    // Starts up to s + q - window, half a step of leeway keeping that last one in.
    if (!start) start = mostSoundingWindow(a, b, fs, window, e.offsetFrames, s, s + q - window + window / 8);
    if (start) starts.push_back(*start);
  }
  return starts;
}

std::vector<std::pair<double, int32_t>> offsetClusters(std::vector<double> values, double width) {
  std::vector<std::pair<double, int32_t>> clusters;
  while (!values.empty()) {
    size_t bestStart = 0, bestEnd = 0;
    for (size_t i = 0, j = 0; i < values.size(); ++i) {
      j = std::max(j, i);
      while (j < values.size() && !(values[j] - values[i] > width)) ++j;
      if (j - i > bestEnd - bestStart) bestStart = i, bestEnd = j;
    }
    double sum = 0;
    for (size_t k = bestStart; k < bestEnd; ++k) sum += values[k];
    const auto count = static_cast<int32_t>(bestEnd - bestStart);
    clusters.emplace_back(sum / count, count);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(bestStart),
                 values.begin() + static_cast<std::ptrdiff_t>(bestEnd));
  }
  return clusters;
}

CandResult refineCandidate(audio::MixedSegmentReader& readerA, audio::MixedSegmentReader& readerB,
                           const fp::FeatureSet& a, const fp::FeatureSet& b, const SyncOptions& options,
                           const FrameUnits& units, const fp::OffsetEvaluation& e, const CancellationToken* token,
                           WindowWork& work) {
  const double fs = units.fs;
  const double frameOffset = static_cast<double>(e.offsetFrames) * fs;
  const auto matched = matchedSegments(e);
  CandResult z;
  z.evaluation = &e;

  for (double start : planWindows(a, b, options, units, e)) {
    if (isCancelled(token)) break;  // the caller reports the pair cancelled
    RefinedSegment w = measureWindow(readerA, readerB, options, start, frameOffset, token, work);
    if (!w.valid) continue;
    w.inFpMatch = std::any_of(matched.begin(), matched.end(), [&](const fp::SegmentMatch* s) {
      return static_cast<double>(s->startFrameA) * fs <= w.timeA &&
             w.timeA < static_cast<double>(s->startFrameA + s->frames) * fs;
    });
    z.windows.push_back(w);
  }

  std::vector<double> supporting, supportingTimes;
  for (const RefinedSegment& w : z.windows)
    if (w.r >= options.rThreshold || w.inFpMatch) {
      supportingTimes.push_back(w.timeA);
      supporting.push_back(w.offsetSeconds);
    }
  std::vector<double> sorted = supporting;
  std::sort(sorted.begin(), sorted.end());
  z.clusters = offsetClusters(std::move(sorted), 2 * options.consistencyToleranceMs / 1000);
  const size_t clustered = z.clusters.empty() ? 0 : static_cast<size_t>(z.clusters.front().second);
  // A drift line must hold more strong windows than the dominant cluster, and at least three:
  // where the offset keeps still, the cluster decides.
  const std::optional<LineFit> drift =
      driftLine(supportingTimes, supporting, options.consistencyToleranceMs / 1000, std::max<size_t>(clustered + 1, 3));
  const double dominant = z.clusters.empty() ? 0.0 : z.clusters.front().first;
  const auto expected = [&](const RefinedSegment& w) { return drift ? drift->at(w.timeA) : dominant; };

  const int64_t segFrames = std::max<int64_t>(units.segFrames, 1);
  const auto windowSlot = [&](const RefinedSegment& w) {
    return static_cast<int64_t>((w.timeA / fs - static_cast<double>(e.firstFrame)) / static_cast<double>(segFrames));
  };
  std::set<int64_t> examined, evidence;
  for (const fp::SegmentMatch& s : e.segments)
    if (s.evaluated) examined.insert((s.startFrameA - e.firstFrame) / segFrames);
  for (const fp::SegmentMatch* s : matched) evidence.insert((s->startFrameA - e.firstFrame) / segFrames);
  z.fpMatched = static_cast<int32_t>(matched.size());

  for (RefinedSegment& w : z.windows) {
    examined.insert(windowSlot(w));
    if (supporting.empty() ||
        std::fabs(w.offsetSeconds - expected(w)) * 1000 > options.consistencyToleranceMs * 1.000001)
      continue;
    w.waveMatched = w.r >= options.rThreshold;
    w.inlier = w.waveMatched || w.inFpMatch;
    if (w.waveMatched) {
      ++z.waveMatched;
      evidence.insert(windowSlot(w));
    }
    if (w.inlier) {
      z.inlierOffsets.push_back(w.offsetSeconds);
      z.inlierTimes.push_back(w.timeA);
      z.inlierR.push_back(w.r);
    }
  }

  z.support = fingerprintSupport(e.segments, options.berThreshold) + windowSupport(z.windows, options.rThreshold);
  z.evidence = static_cast<int32_t>(evidence.size());
  z.evaluated = static_cast<int32_t>(examined.size());
  z.meanOffset = z.inlierOffsets.empty() ? frameOffset : mean(z.inlierOffsets);
  return z;
}

void fillCandidateCounters(const std::vector<CandResult>& refined, const SyncOptions& options,
                           std::vector<CandidateInfo>& candidates) {
  for (const CandResult& z : refined) {
    int32_t strong = 0;
    double smallest = z.meanOffset, largest = z.meanOffset;
    std::vector<double> rs;
    for (const RefinedSegment& w : z.windows) {
      rs.push_back(w.r);
      if (!(w.r >= options.rThreshold || w.inFpMatch)) continue;
      ++strong;
      if (std::fabs(w.offsetSeconds - z.meanOffset) <= 0.05) {
        smallest = std::min(smallest, w.offsetSeconds);
        largest = std::max(largest, w.offsetSeconds);
      }
    }
    int32_t longestRun = 0, run = 0;
    for (const fp::SegmentMatch& s : z.evaluation->segments) {
      run = s.matched ? run + 1 : 0;
      longestRun = std::max(longestRun, run);
    }
    const double medianR = median(rs);
    for (CandidateInfo& info : candidates) {
      if (std::llabs(info.offsetFrames - z.evaluation->offsetFrames) > 1) continue;
      info.evidence = z.evidence;
      info.fpLongestRun = longestRun;
      info.windows = static_cast<int32_t>(z.windows.size());
      info.strongWindows = strong;
      info.waveMatched = z.waveMatched;
      info.inliers = static_cast<int32_t>(z.inlierOffsets.size());
      info.medianR = medianR;
      info.timingSpreadMs = (largest - smallest) * 1000;
    }
  }
}

}  // namespace qvl::sync
