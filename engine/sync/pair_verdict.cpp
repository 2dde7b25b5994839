#include "sync/pair_verdict.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "sync/evidence_support.h"
#include "sync/statistics.h"
#include "sync/timing_analysis.h"
#include "sync/waveform_refinement.h"

namespace qvl::sync {
namespace {

// Candidates this many frames apart are one offset; a runner-up must lie further away.
constexpr int64_t kSameOffsetFrames = 3;
// With fewer than two inliers, strong windows this many frames from the candidate give its offset.
constexpr double kNearCandidateFrames = 1.5;
// Inliers at least this alike are known to kFineUncertaintyMs, others to kCoarseUncertaintyMs.
constexpr double kFineCorrelation = 0.9;
constexpr double kFineUncertaintyMs = 0.02;
constexpr double kCoarseUncertaintyMs = 0.1;
// Inliers must span this many seconds of A for a drift estimate.
constexpr double kMinDriftSpanSeconds = 30;
// A window further than this from the offset belongs to another offset, not to its variation.
constexpr double kOtherOffsetMs = 50;
// A timing model gives a frame-precise pair its sample offset with this many points explained so well.
constexpr int32_t kModelMinPoints = 4;
constexpr double kModelMinExplained = 0.85;
constexpr double kModelMinUncertaintyMs = 0.1;
// A constant model explaining this much clears a deviation warning from single windows.
constexpr double kConstantClearsWarning = 0.95;
// An irregular model needs this many points before its quarters are reported.
constexpr size_t kIrregularMinPoints = 8;
// Fewest windows whose line may move the offset of a pair too short for timing windows.
constexpr size_t kWindowLineMinPoints = 4;
// Rungs of the offset-change curve sampled for a drifting or sectioned model.
constexpr int kChangeSamples = 100;
// Verified also needs a runner-up this weak and this share of strong windows agreeing.
constexpr double kVerifiedMaxRunnerUp = 0.2;
constexpr double kVerifiedMinConsistency = 0.75;

// A runner-up settles nothing against a best candidate whose overlap matches at least this much, over
// at least the verified evidence, when the runner-up's own overlap matches less than half as much:
// there only a repeated part of the sound agrees, while at the best the whole of it does.
constexpr double kOwnSoundMinCoverage = 0.5;
constexpr double kOwnSoundCoverageRatio = 0.5;

struct RunnerUp {
  double support = 0;
  int32_t evidence = 0;
  double offset = 0;
  double coverage = 0;      // the share of its overlap that matched
  double bestCoverage = 0;  // the same share of the best candidate, counted alike
};

double share(int32_t part, int32_t whole) { return whole > 0 ? static_cast<double>(part) / whole : 0.0; }

bool isStrong(const RefinedSegment& w, const SyncOptions& o) { return w.r >= o.rThreshold || w.inFpMatch; }

// The best-supported competitor more than 3 frames away, among the refined candidates and then
// among every candidate's fingerprint evaluation.
RunnerUp findRunnerUp(const VerdictInput& in, const std::vector<CandResult>& ranked) {
  const int64_t bestFrames = ranked.front().evaluation->offsetFrames;
  RunnerUp r;
  for (size_t i = 1; i < ranked.size(); ++i) {
    const CandResult& z = ranked[i];
    if (std::llabs(z.evaluation->offsetFrames - bestFrames) > kSameOffsetFrames && z.support > r.support)
      r = {z.support, z.evidence, static_cast<double>(z.evaluation->offsetFrames) * in.units.fs,
           share(z.evidence, z.evaluated), share(ranked.front().evidence, ranked.front().evaluated)};
  }
  const fp::OffsetEvaluation& best = *ranked.front().evaluation;
  for (const fp::OffsetEvaluation& e : in.evaluations) {
    if (std::llabs(e.offsetFrames - bestFrames) <= kSameOffsetFrames) continue;
    const double support = fingerprintSupport(e.segments, in.options.berThreshold);
    if (support > r.support)
      r = {support, e.matched, static_cast<double>(e.offsetFrames) * in.units.fs, share(e.matched, e.evaluated),
           share(best.matched, best.evaluated)};
  }
  return r;
}

// At least half a tick of a stream whose time base is coarser than 1.5 samples.
double tickFloorMs(const audio::AudioStreamDesc& s) {
  if (s.timeBase.den <= 0 || s.sampleRate <= 0) return 0;
  const double tickMs = static_cast<double>(s.timeBase.num) * 1000 / static_cast<double>(s.timeBase.den);
  return tickMs > 1.5 * 1000 / s.sampleRate ? tickMs / 2 : 0;
}

void setOffset(SyncResult& result, double offset, const PreparedMedia& a) {
  result.hasOffset = true;
  result.offsetSeconds = offset;
  result.offsetSamples = std::llround(static_cast<double>(a.stream.sampleRate) * offset);
}

// The offset where B starts. When B starts inside A the overlap starts there too (to the frame),
// so the line is read at the overlap's start `a`; when B began before A, the overlap starts with
// A and the line is carried back to B's start, where the offset equals the time on A.
double offsetWhereBStarts(const TimingModel& model, double a) {
  const double atOverlap = model.offsetAt(a);
  return atOverlap < 0 ? model.startOfOther(a) : atOverlap;
}

double offsetWhereBStarts(const TimingLine& line, double a) {
  const double atOverlap = line.at(a);
  return atOverlap < 0 ? line.startOfOther() : atOverlap;
}

const char* slipNote(double variationMs) {
  return variationMs < 20 ? "below half a 25p frame: irrelevant for picture, audible when mixing"
                          : "picture may slip by a frame or more";
}

std::string changeText(double variationMs) {
  return fmt::format("total change {:.1f} ms over the overlap ({})", variationMs, slipNote(variationMs));
}

// Median offset per quarter of [from, to), relative to `offset`, in ms: "+0.4 -1.2 – +3.0".
std::string quarterText(const std::vector<TimingPoint>& points, double from, double to, double offset, double& range) {
  std::vector<double> quarters[4];
  for (const TimingPoint& p : points) {
    const double q = std::floor((p.timeA - from) * 4 / std::max(to - from, 1e-9));
    quarters[static_cast<int>(std::clamp(q, 0.0, 3.0))].push_back((p.offsetSeconds - offset) * 1000);
  }
  std::string text;
  double lowest = 0, highest = 0;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    const char* prefix = i == 0 ? "" : " ";
    if (quarters[i].empty()) {
      text += fmt::format("{}–", prefix);
      continue;
    }
    const double m = median(quarters[i]);
    text += fmt::format("{}{:+.1f}", prefix, m);
    lowest = any ? std::min(lowest, m) : m;
    highest = any ? std::max(highest, m) : m;
    any = true;
  }
  range = highest - lowest;
  return text;
}

// The best candidate's counters and the stretch of A where it matched.
void recordBest(const VerdictInput& in, const CandResult& best, SyncResult& result) {
  const double fs = in.units.fs;
  const fp::OffsetEvaluation& e = *best.evaluation;
  result.offsetFrames = e.offsetFrames;
  result.evaluatedSegments = best.evaluated;
  result.evidenceSegments = best.evidence;
  result.fpMatched = best.fpMatched;
  result.waveMatched = best.waveMatched;
  result.medianBer = e.medianMatchedBer;
  result.segments = e.segments;
  result.windows = best.windows;
  result.overlapSeconds = static_cast<double>(e.endFrame - e.firstFrame) * fs;
}

void recordMatchedStretch(const VerdictInput& in, const CandResult& best, SyncResult& result) {
  const SyncOptions& o = in.options;
  const double fs = in.units.fs;
  bool anyMatched = false;
  for (const fp::SegmentMatch& s : best.evaluation->segments) {
    if (!s.matched) continue;
    const double from = static_cast<double>(s.startFrameA) * fs,
                 to = static_cast<double>(s.startFrameA + s.frames) * fs;
    result.matchedFromA = anyMatched ? std::min(result.matchedFromA, from) : from;
    result.matchedToA = anyMatched ? std::max(result.matchedToA, to) : to;
    anyMatched = true;
  }
  for (const RefinedSegment& w : best.windows) {
    if (!w.waveMatched) continue;
    result.matchedFromA = anyMatched ? std::min(result.matchedFromA, w.timeA) : w.timeA;
    result.matchedToA = anyMatched ? std::max(result.matchedToA, w.timeA + o.windowSeconds) : w.timeA + o.windowSeconds;
    anyMatched = true;
  }
}

// The offset and how well it is known: to the sample from two or more inliers, else to the frame.
double estimateOffset(const VerdictInput& in, const CandResult& best, SyncResult& result) {
  const SyncOptions& o = in.options;
  const double fs = in.units.fs;
  const size_t n = best.inlierOffsets.size();
  double offset = 0;
  if (n < 2) {
    const double frameOffset = static_cast<double>(best.evaluation->offsetFrames) * fs;
    std::vector<double> near, nearR;
    for (const RefinedSegment& w : best.windows)
      if (isStrong(w, o) && std::fabs(w.offsetSeconds - frameOffset) <= kNearCandidateFrames * fs)
        near.push_back(w.offsetSeconds), nearR.push_back(w.r);
    offset = near.empty() ? frameOffset : median(near);
    result.correlation = median(nearR);
    result.uncertaintyMs = fs * 1000 / 2;
    result.precision = OffsetPrecision::frame;
  } else {
    offset = best.meanOffset;
    result.correlation = median(best.inlierR);
    double uncertainty = result.correlation >= kFineCorrelation ? kFineUncertaintyMs : kCoarseUncertaintyMs;
    uncertainty = std::max({uncertainty, tickFloorMs(in.a.stream), tickFloorMs(in.b.stream)});
    const double m = mean(best.inlierOffsets);
    double squares = 0;
    for (double x : best.inlierOffsets) squares += (x - m) * (x - m);
    const double standardError = std::sqrt(squares / static_cast<double>(n - 1)) / std::sqrt(static_cast<double>(n));
    result.uncertaintyMs = std::max(uncertainty, standardError * 1000);
    result.precision = OffsetPrecision::sample;
  }
  setOffset(result, offset, in.a);
  return offset;
}

// A drift estimate from the inliers alone: the slope of their least-squares line.
void estimateDrift(const CandResult& best, SyncResult& result) {
  if (best.inlierOffsets.size() < 3) return;
  const auto [lo, hi] = std::minmax_element(best.inlierTimes.begin(), best.inlierTimes.end());
  if (*hi - *lo < kMinDriftSpanSeconds) return;
  const LineFit fit = fitLine(best.inlierTimes, best.inlierOffsets);
  if (fit.spread > 0) result.driftPpm = fit.slope * 1e6;
}

// How the strong windows vary around the offset.
struct WindowSpread {
  int32_t strong = 0;
  int32_t deviating = 0;     // beyond the consistency tolerance
  bool notConstant = false;  // enough of them, far enough apart, to doubt one constant offset
};

WindowSpread measureSpread(const VerdictInput& in, const CandResult& best, double offset, SyncResult& result) {
  const SyncOptions& o = in.options;
  const size_t n = best.inlierOffsets.size();
  WindowSpread spread;
  double smallest = offset, largest = offset;
  for (const RefinedSegment& w : best.windows) {
    if (!isStrong(w, o)) continue;
    ++spread.strong;
    const double dev = std::fabs(w.offsetSeconds - offset) * 1000;
    if (dev > kOtherOffsetMs) continue;
    smallest = std::min(smallest, w.offsetSeconds);
    largest = std::max(largest, w.offsetSeconds);
    if (dev > o.consistencyToleranceMs) ++spread.deviating;
  }
  result.timingVariationMs = (largest - smallest) * 1000;
  if (n > 0) {
    const auto [lo, hi] = std::minmax_element(best.inlierTimes.begin(), best.inlierTimes.end());
    result.validFromA = *lo;
    result.validToA = *hi + o.windowSeconds;
  }
  spread.notConstant = spread.deviating >= 2 && n >= 2 && result.timingVariationMs > 2 * o.consistencyToleranceMs;
  return spread;
}

// A drift that the windows near the offset show by themselves, for a pair too short for timing
// windows: fitted as timing points are, so it must explain nearly all of them and more than one
// constant offset does. The strong windows decide; with too few of them, all windows near the
// offset, as weak windows whose peaks follow one line are no accident.
std::optional<TimingLine> windowDrift(const VerdictInput& in, const CandResult& best, double offset) {
  const auto nearWindows = [&](bool strongOnly) {
    std::vector<TimingPoint> points;
    for (const RefinedSegment& w : best.windows)
      if ((!strongOnly || isStrong(w, in.options)) && std::fabs(w.offsetSeconds - offset) * 1000 <= kOtherOffsetMs)
        points.push_back({w.timeA + in.options.windowSeconds / 2, w.offsetSeconds, 1.0});
    return points;
  };
  std::vector<TimingPoint> points = nearWindows(true);
  if (points.size() < kWindowLineMinPoints) points = nearWindows(false);
  if (points.size() < kWindowLineMinPoints) return std::nullopt;
  return unclaimedDrift(points, fitPairTiming(points, in.options), in.options);
}

// What the timing analysis decides: whether the offset is known to the sample, and whether it
// changes over the recording (a warning then says how).
struct TimingOutcome {
  bool precise = false;
  bool changing = false;
};

TimingOutcome analyseTiming(const VerdictInput& in, const CandResult& best, double offset, const WindowSpread& spread,
                            SyncResult& result) {
  const SyncOptions& o = in.options;
  const double fs = in.units.fs;
  const fp::OffsetEvaluation& e = *best.evaluation;
  const size_t n = best.inlierOffsets.size();
  const auto strongR = std::count_if(best.windows.begin(), best.windows.end(),
                                     [&](const RefinedSegment& w) { return w.r >= o.rThreshold; });
  TimingOutcome outcome{n >= 2, spread.notConstant};
  const double a = static_cast<double>(e.firstFrame) * fs, b = static_cast<double>(e.endFrame) * fs;
  if (!o.timingAnalysis || isCancelled(in.token)) return outcome;
  if (!(n >= 2 || strongR >= 3) || !(result.overlapSeconds >= o.minTimingOverlapSeconds)) {
    if (const std::optional<TimingLine> drift = windowDrift(in, best, offset)) {
      setOffset(result, offsetWhereBStarts(*drift, a), in.a);
    } else if (spread.notConstant) {
      // The windows disagree and nothing says how the offset moves: it holds where they agreed,
      // not to the sample where B starts.
      result.precision = OffsetPrecision::frame;
      result.uncertaintyMs = std::max(result.uncertaintyMs, result.timingVariationMs);
      outcome.precise = false;
    }
    return outcome;
  }
  result.points = measureTimingPoints(in.readerA, in.readerB, o, best, a, b, offset, fs, in.token, in.work);
  result.timing = fitPairTiming(result.points, o);
  const TimingModel& t = result.timing;
  const bool modelled =
      t.kind == TimingKind::constant || t.kind == TimingKind::drift || t.kind == TimingKind::piecewise;
  outcome.precise = true;
  if (n < 2) {
    if (modelled && t.points >= kModelMinPoints && t.explained >= kModelMinExplained) {
      result.precision = OffsetPrecision::sample;
      setOffset(result, offsetWhereBStarts(t, a), in.a);
      result.uncertaintyMs = std::max(t.rmsResidualMs, kModelMinUncertaintyMs);
    } else {
      outcome.precise = false;
    }
  }
  if (t.kind == TimingKind::constant || t.kind == TimingKind::irregular) {
    // A drift too short for the model to claim still moves the offset: take it where B starts.
    if (const std::optional<TimingLine> drift = unclaimedDrift(result.points, t, o))
      setOffset(result, offsetWhereBStarts(*drift, a), in.a);
  }
  if (t.kind == TimingKind::drift || t.kind == TimingKind::piecewise) {
    setOffset(result, offsetWhereBStarts(t, a), in.a);
    result.uncertaintyMs = std::max(t.rmsResidualMs, result.uncertaintyMs);
    if (t.kind == TimingKind::drift) result.driftPpm = t.sections.front().driftPpm;
    result.validFromA = t.sections.front().fromA;
    result.validToA = t.sections.back().toA;
    double lowest = t.offsetAt(a), highest = lowest;
    for (int i = 0; i <= kChangeSamples; ++i) {
      const double v = t.offsetAt(a + i * (b - a) / kChangeSamples);
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    result.timingVariationMs = (highest - lowest) * 1000;
    const std::string change = changeText(result.timingVariationMs);
    if (t.kind == TimingKind::drift)
      result.warning = fmt::format(
          "clock drift {:+.2f} ppm: offset {:.6f} s at B start, {:.6f} s at A {:.0f} s; {} — B must be "
          "time-stretched (or cut into sections) to stay in sync",
          *result.driftPpm, result.offsetSeconds, t.offsetAt(b), b, change);
    else
      result.warning = fmt::format(
          "offset changes inside the recording ({}); {}; offset {:.6f} s is valid for A {:.0f}–{:.0f} s — B must "
          "be cut into sections",
          t.explanation, change, result.offsetSeconds, t.sections.front().fromA, t.sections.front().toA);
    outcome.changing = true;
  } else if (t.kind == TimingKind::irregular && result.points.size() >= kIrregularMinPoints) {
    double range = 0;
    const std::string quarters = quarterText(result.points, a, b, offset, range);
    result.timingVariationMs = range;
    result.warning = fmt::format(
        "offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: "
        "{} ms relative to {:.6f} s — range {:.1f} ms ({}); dominant offset verified for A {:.0f}–{:.0f} s",
        quarters, offset, range, slipNote(range), result.validFromA, result.validToA);
    outcome.changing = spread.notConstant;
  } else if (t.kind == TimingKind::constant && spread.notConstant && t.explained >= kConstantClearsWarning) {
    result.warning.clear();
    outcome.changing = false;
  }
  return outcome;
}

// Confidence and its components.
void rateConfidence(const SyncOptions& o, const CandResult& best, const WindowSpread& spread, bool precise,
                    SyncResult& result) {
  const size_t n = best.inlierOffsets.size();
  const double coverage = best.evaluated > 0 ? static_cast<double>(best.evidence) / best.evaluated : 0.0;
  const double consistency = spread.strong > 0 ? static_cast<double>(n) / spread.strong : 0.0;
  const double support = evidenceSupport(result, {2.0, 0.5, o.berThreshold, o.rThreshold});
  result.support = support;
  result.strength = support / (support + 1);
  result.coverage = std::clamp(coverage, 0.0, 1.0);
  result.distinctiveness = std::clamp(1 - result.runnerUpRatio, 0.0, 1.0);
  result.consistency = precise ? std::clamp(consistency, 0.0, 1.0) : 0.5;
  result.confidence = std::clamp(
      (0.5 + 0.5 * result.consistency) * (0.5 + 0.5 * result.coverage) * result.strength * result.distinctiveness, 0.0,
      1.0);
}

// The status from the evidence, the runner-up and the timing; adds the alternative offset's warning.
Verdict decideStatus(const SyncOptions& o, const CandResult& best, const RunnerUp& runnerUp, const WindowSpread& spread,
                     const TimingOutcome& timing, SyncResult& result) {
  const size_t n = best.inlierOffsets.size();
  const double coverage = best.evaluated > 0 ? static_cast<double>(best.evidence) / best.evaluated : 0.0;
  const double consistency = spread.strong > 0 ? static_cast<double>(n) / spread.strong : 0.0;
  const std::string summary = fmt::format(
      "{} evidence segment(s) of {} evaluated ({} fingerprint, {} waveform windows r>={:.2f}); {} "
      "consistent windows",
      best.evidence, best.evaluated, best.fpMatched, best.waveMatched, o.rThreshold, n);

  // The runner-up is a place where only part of the sound agrees, while the whole overlap of the best does.
  const bool ownSound = best.evidence >= o.verifiedMinEvidence && coverage >= kOwnSoundMinCoverage &&
                        runnerUp.bestCoverage >= kOwnSoundMinCoverage &&
                        runnerUp.coverage < kOwnSoundCoverageRatio * runnerUp.bestCoverage;
  const bool competing = result.runnerUpRatio >= o.ambiguityRatio && !ownSound;
  if (result.runnerUpRatio >= o.alternativeWarningRatio) {
    result.alternativeOffset = runnerUp.offset;
    if (!competing) {
      const std::string text = fmt::format(
          "alternative offset {:.3f} s has {:.0f} % of the support (repeated music?) — check by ear on speech / "
          "transients",
          runnerUp.offset, result.runnerUpRatio * 100);
      result.warning = result.warning.empty() ? text : result.warning + "; " + text;
    }
  }

  if (competing)
    return {
        SyncStatus::ambiguous,
        fmt::format("competing offset {:.3f} s: support {:.2f} ({} segment(s)) vs {:.2f} ({}) (repetitive content?)",
                    runnerUp.offset, runnerUp.support, runnerUp.evidence, best.support, best.evidence)};
  if (best.evidence < o.minEvidenceSegments) return {SyncStatus::weakMatch, "single evidence segment: " + summary};
  if (coverage < o.minCoverage)
    return {SyncStatus::weakMatch,
            fmt::format("partial match: only {:.0f} % of the overlap matches (shared music only?): {}", coverage * 100,
                        summary)};
  if (timing.precise && !timing.changing && best.evidence >= o.verifiedMinEvidence &&
      coverage >= o.verifiedMinCoverage && result.runnerUpRatio < kVerifiedMaxRunnerUp &&
      static_cast<int64_t>(n) >= o.verifiedMinInliers && consistency >= kVerifiedMinConsistency)
    return {SyncStatus::verified, summary};
  return {SyncStatus::reliable, summary};
}

}  // namespace

Verdict judgePair(const VerdictInput& in, std::vector<CandResult>& refined, SyncResult& result) {
  const SyncOptions& o = in.options;
  if (refined.empty()) return {SyncStatus::noMatch, "no candidates could be verified"};

  std::stable_sort(refined.begin(), refined.end(), rankedBefore);
  const CandResult& best = refined.front();
  recordBest(in, best, result);

  const RunnerUp runnerUp = findRunnerUp(in, refined);
  if (best.support > 0)
    result.runnerUpRatio = std::min(runnerUp.support / best.support, 1.0);
  else
    result.runnerUpRatio = runnerUp.support > 0 ? 1.0 : 0.0;

  if (best.evidence == 0)
    return {SyncStatus::noMatch,
            fmt::format("no fingerprint segment (BER < {:.2f}) and no waveform window (r >= {:.2f}) matched at {} "
                        "candidate offsets",
                        o.berThreshold, o.rThreshold, in.evaluations.size())};

  recordMatchedStretch(in, best, result);
  const double offset = estimateOffset(in, best, result);
  estimateDrift(best, result);
  result.offsetClusters = static_cast<int32_t>(
      std::count_if(best.clusters.begin(), best.clusters.end(), [](const auto& c) { return c.second >= 2; }));
  const WindowSpread spread = measureSpread(in, best, offset, result);
  const TimingOutcome timing = analyseTiming(in, best, offset, spread, result);
  if (timing.changing && result.warning.empty())
    result.warning = fmt::format(
        "offset is not constant: {} of {} windows deviate, spanning {:.1f} ms (possible causes: clock drift, "
        "dropped/inserted audio, or different acoustic paths when mics are far apart / PA speakers); dominant "
        "offset verified for A {:.0f}–{:.0f} s",
        spread.deviating, best.windows.size(), result.timingVariationMs, result.validFromA, result.validToA);
  rateConfidence(o, best, spread, timing.precise, result);
  return decideStatus(o, best, runnerUp, spread, timing, result);
}

}  // namespace qvl::sync
