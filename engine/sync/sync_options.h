#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "audio/analysis_options.h"
#include "fp/feature_set.h"

namespace qvl::sync {

// Everything the pair engine is told; the defaults are the values the application writes.
struct SyncOptions {
  audio::AnalysisOptions analysis;    // channel choice and analysis rate for preparation
  fp::FeatureParams features;         // its sampleRate is replaced by the analysis rate
  std::filesystem::path cacheDir;     // feature cache folder; empty = no cache
  double segmentSeconds = 5.0;        // length of a fingerprint segment
  double berThreshold = 0.3;          // a fingerprint segment matches below this bit-error rate
  double rThreshold = 0.4;            // a waveform window is strong at or above this correlation
  int32_t maxVerifiedCandidates = 3;  // candidates that get waveform windows
  size_t landmarkTopN = 5;
  size_t onsetTopN = 3;
  size_t envelopeTopN = 3;
  int32_t refineSampleRate = 16000;  // rate of the waveform windows, Hz
  double windowSeconds = 2.0;
  double searchSeconds = 0.1;  // lag searched on each side of the expected offset
  double tukeyFraction = 0.1;
  double bandLowHz = 100.0;
  double bandHighHz = 7000.0;
  int32_t minWindows = 8;
  int32_t maxWindows = 24;
  double consistencyToleranceMs = 0.5;
  bool timingAnalysis = true;
  double minTimingOverlapSeconds = 30.0;
  double minTimingSpacingSeconds = 10.0;
  int32_t maxTimingWindows = 150;
  int32_t minEvidenceSegments = 2;
  double minCoverage = 0.2;
  int32_t verifiedMinEvidence = 4;
  double verifiedMinCoverage = 0.5;
  int32_t verifiedMinInliers = 3;
  double ambiguityRatio = 0.5;
  double alternativeWarningRatio = 0.25;
};

}  // namespace qvl::sync
