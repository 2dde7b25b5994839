#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/rational.h"
#include "fp/offset_evaluation.h"
#include "sync/timing_model.h"

namespace qvl::sync {

enum class SyncStatus : int32_t {
  noMatch = 0,
  ambiguous = 1,
  weakMatch = 2,
  reliable = 3,
  verified = 4,
  failed = 5,
  cancelled = 6
};

enum class OffsetPrecision : int32_t { none = 0, frame = 1, sample = 2 };

const char* toString(SyncStatus status);          // "?" out of range
const char* toString(OffsetPrecision precision);  // "?" out of range

// One measured waveform window; the three flags are set by the pair engine, not by the measurement.
struct RefinedSegment {
  double timeA = 0;          // window start on A, seconds
  bool valid = false;        // the correlation peak lies inside the search range, away from its edges
  double offsetSeconds = 0;  // to a fraction of a sample
  double sharpness = 0;      // peak / mean absolute correlation over the search range
  double r = 0;              // Pearson correlation of the windows aligned at the peak
  bool inlier = false;       // agrees with the dominant offset and is strong or inside a fingerprint match
  bool waveMatched = false;  // agrees with the dominant offset and r reaches the threshold
  bool inFpMatch = false;    // starts inside a matched fingerprint segment
};

// One merged offset candidate of a pair.
struct CandidateInfo {
  int64_t offsetFrames = 0;
  std::string source;  // "landmarks", "onset-phat", "envelope", joined by "+" when proposed again
  double score = 0;
  double peakRatio = 0;
  int32_t fpEvaluated = 0;  // at the chosen neighbour offset
  int32_t fpMatched = 0;
  double fpMedianBer = 0.5;
  int32_t evidence = -1;  // -1: not refined
  int32_t fpLongestRun = 0;
  int32_t windows = 0;  // valid waveform windows
  int32_t strongWindows = 0;
  int32_t waveMatched = 0;
  int32_t inliers = 0;
  double medianR = 0;
  double timingSpreadMs = 0;
};

// The result of one pair: where the other file B starts on the reference A, and why.
struct SyncResult {
  SyncStatus status = SyncStatus::failed;
  std::string error;        // never written by the pair engine; reports print it
  std::string explanation;  // one English sentence
  bool hasOffset = false;   // offsetSamples, offsetSeconds and precision are meaningful
  Rational timeBase{0, 1};  // 1 / sample rate of A's stream
  int64_t offsetSamples = 0;
  double offsetSeconds = 0;
  double uncertaintyMs = 0;
  OffsetPrecision precision = OffsetPrecision::none;
  double confidence = 0;
  double support = 0;
  double strength = 0;
  double coverage = 0;
  double distinctiveness = 0;
  double consistency = 0;
  double correlation = 0;
  double medianBer = 0.5;
  int32_t evaluatedSegments = 0;
  int32_t evidenceSegments = 0;
  int32_t fpMatched = 0;
  int32_t waveMatched = 0;
  double matchedFromA = 0;
  double matchedToA = 0;
  double overlapSeconds = 0;
  double runnerUpRatio = 0;
  std::optional<double> alternativeOffset;
  int64_t offsetFrames = 0;
  std::optional<double> driftPpm;
  TimingModel timing;
  std::vector<TimingPoint> points;  // the measurements given to the timing fit
  int32_t offsetClusters = 0;
  double timingVariationMs = 0;
  double validFromA = 0;
  double validToA = 0;
  std::string warning;
  std::vector<RefinedSegment> windows;
  std::vector<fp::SegmentMatch> segments;
  std::vector<CandidateInfo> candidates;
  std::string channelsReference;
  std::string channelsOther;
  double matchSeconds = 0;
};

}  // namespace qvl::sync
