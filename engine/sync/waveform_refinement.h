#pragma once

#include <cstdint>
#include <vector>

#include "audio/mixed_segment_reader.h"
#include "foundation/cancellation_token.h"
#include "fp/feature_set.h"
#include "sync/cand_result.h"
#include "sync/sync_options.h"
#include "sync/waveform_window.h"

namespace qvl::sync {

// Window starts on A for one candidate: one per slice of the overlap, on matched fingerprint
// segments first, else on the first stretch where both files sound.
std::vector<double> planWindows(const fp::FeatureSet& a, const fp::FeatureSet& b, const SyncOptions& options,
                                const FrameUnits& units, const fp::OffsetEvaluation& evaluation);

// Measures the candidate's windows and derives its dominant offset, inliers, evidence and support.
CandResult refineCandidate(audio::MixedSegmentReader& readerA, audio::MixedSegmentReader& readerB,
                           const fp::FeatureSet& a, const fp::FeatureSet& b, const SyncOptions& options,
                           const FrameUnits& units, const fp::OffsetEvaluation& evaluation,
                           const CancellationToken* token, WindowWork& work);

// Clusters of sorted offsets no wider than `width`, largest first (lowest start on ties).
std::vector<std::pair<double, int32_t>> offsetClusters(std::vector<double> sorted, double width);

// Copies each refined candidate's counters onto the candidate entries within one frame of it.
void fillCandidateCounters(const std::vector<CandResult>& refined, const SyncOptions& options,
                           std::vector<CandidateInfo>& candidates);

}  // namespace qvl::sync
