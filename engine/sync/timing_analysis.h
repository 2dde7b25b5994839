#pragma once

#include <optional>
#include <vector>

#include "audio/mixed_segment_reader.h"
#include "foundation/cancellation_token.h"
#include "fp/offset_evaluation.h"
#include "sync/cand_result.h"
#include "sync/sync_options.h"
#include "sync/timing_line.h"
#include "sync/timing_model.h"
#include "sync/waveform_window.h"

namespace qvl::sync {

// Further windows spread over the overlap [from, to) of A, measured from the centre of the
// agreeing material outwards, each searched around the offset the points so far predict.
// Starts from the best candidate's inliers; stops early when the token is set.
std::vector<TimingPoint> measureTimingPoints(audio::MixedSegmentReader& readerA, audio::MixedSegmentReader& readerB,
                                             const SyncOptions& options, const CandResult& best, double from, double to,
                                             double offset, double fs, const CancellationToken* token,
                                             WindowWork& work);

// The timing model of the points, with a tolerance that follows their own step-to-step scatter.
TimingModel fitPairTiming(const std::vector<TimingPoint>& points, const SyncOptions& options);

// A drift the points show that their constant or irregular model could not claim (too few
// points, too short a stretch or too small a change): a line within the pair's tolerance of
// nearly all of them, and of more than the model explains, that moves the offset by more than
// that tolerance over their stretch.
std::optional<TimingLine> unclaimedDrift(const std::vector<TimingPoint>& points, const TimingModel& model,
                                         const SyncOptions& options);

}  // namespace qvl::sync
