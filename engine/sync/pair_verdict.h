#pragma once

#include <string>
#include <vector>

#include "audio/mixed_segment_reader.h"
#include "foundation/cancellation_token.h"
#include "fp/offset_evaluation.h"
#include "sync/cand_result.h"
#include "sync/prepared_media.h"
#include "sync/sync_options.h"
#include "sync/sync_result.h"
#include "sync/waveform_window.h"

namespace qvl::sync {

// What one pair is being judged on: its files, their open readers and what the earlier stages found.
struct VerdictInput {
  const PreparedMedia& a;
  const PreparedMedia& b;
  audio::MixedSegmentReader& readerA;
  audio::MixedSegmentReader& readerB;
  const SyncOptions& options;
  FrameUnits units;
  const std::vector<fp::OffsetEvaluation>& evaluations;  // every candidate's kept evaluation
  const CancellationToken* token;
  WindowWork& work;
};

struct Verdict {
  SyncStatus status = SyncStatus::failed;
  std::string explanation;
};

// Ranks the refined candidates and fills `result` from the best: offset, precision, runner-up,
// timing model, warnings and confidence; returns the status and its explanation.
Verdict judgePair(const VerdictInput& in, std::vector<CandResult>& refined, SyncResult& result);

}  // namespace qvl::sync
