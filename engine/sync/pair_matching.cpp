/*
 * Runs the full match of one pair as a chain of narrowing stages. Candidate offsets are gathered,
 * each is checked against the fingerprints, the best of them are refined on the waveforms, and
 * judgePair turns the refined ones into a status. The token is polled between the stages and
 * inside their loops, and each exit goes through finish, so that the status, text and time are set
 * together.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "fp/offset_evaluation.h"
#include "sync/cand_result.h"
#include "sync/candidate_list.h"
#include "sync/fingerprint_check.h"
#include "sync/pair_verdict.h"
#include "sync/sync_engine.h"
#include "sync/waveform_refinement.h"

namespace qvl::sync {
namespace {

using Clock = std::chrono::steady_clock;

// Every exit of a pair match: the status, its English text and the time taken.
SyncResult finish(SyncResult& result, SyncStatus status, std::string explanation, Clock::time_point begin) {
  result.status = status;
  result.explanation = std::move(explanation);
  result.matchSeconds =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count()) / 1e9;
  return result;
}

}  // namespace

SyncResult SyncEngine::matchPair(const PreparedMedia& reference, const PreparedMedia& other,
                                 const CancellationToken* token, WindowWork& work) const {
  const Clock::time_point begin = Clock::now();
  const SyncOptions& o = options_;
  SyncResult result = pairResult(reference, other);

  const fp::FeatureSet& a = reference.features;
  const fp::FeatureSet& b = other.features;
  const FrameUnits units = frameUnits(a.params, o.segmentSeconds);
  if (a.fingerprints.empty() || b.fingerprints.empty() || units.segFrames < 1)
    return finish(result, SyncStatus::failed, "empty feature set", begin);

  CandidateList list;
  if (!gatherCandidates(a, b, o, token, list, reference.transforms.get()))
    return finish(result, SyncStatus::cancelled, "cancelled", begin);
  // Both names refer into list, so moving candidates into the result empties list.infos as well.
  const std::vector<int64_t>& offsets = list.offsets;
  std::vector<CandidateInfo>& candidates = list.infos;
  if (offsets.empty())
    return finish(result, SyncStatus::noMatch, "no offset candidates (no landmarks / no onsets)", begin);

  std::vector<fp::OffsetEvaluation> evaluations;
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (isCancelled(token)) return finish(result, SyncStatus::cancelled, "cancelled", begin);
    // The evaluation may belong to the frame before or after offsets[i], while the entry in
    // candidates still shows the proposed offset.
    evaluations.push_back(checkOffset(a, b, offsets[i], units.segFrames, o.berThreshold));
    const fp::OffsetEvaluation& kept = evaluations.back();
    candidates[i].fpEvaluated = kept.evaluated;
    candidates[i].fpMatched = kept.matched;
    candidates[i].fpMedianBer = kept.medianBer;
  }
  // From here on evaluations is ordered best first and no longer lines up with offsets and
  // candidates by index, which is why the counters were copied in the loop above. Each index
  // occurs once in the order, so no evaluation is moved from twice.
  std::vector<fp::OffsetEvaluation> sorted;
  for (size_t i : fingerprintOrder(evaluations, list.proposal, o.berThreshold))
    sorted.push_back(std::move(evaluations[i]));
  evaluations = std::move(sorted);

  audio::MixedSegmentReader readerA, readerB;
  // When the first open fails, the second is not tried, and the message then has only the
  // reference's failure to report.
  if (!readerA.open(reference.path, reference.channels) || !readerB.open(other.path, other.channels)) {
    result.candidates = std::move(candidates);
    return finish(result, SyncStatus::failed, "cannot reopen media for refinement: " + readerA.error + readerB.error,
                  begin);
  }

  // A negative limit is raised to 0 before the cast, which would otherwise make it a huge count. A
  // limit of 5 with 3 evaluations gives 3; a limit of 0 leaves refined empty, and judgePair then
  // answers noMatch.
  const size_t chosen = std::min(static_cast<size_t>(std::max(o.maxVerifiedCandidates, 0)), evaluations.size());
  // The key joins path and channel description, so one file read with differently described
  // channels gets another key.
  keepWindowsOf(work, other.path.string() + '\n' + audio::describeChannels(other.channels));
  std::vector<CandResult> refined;
  for (size_t i = 0; i < chosen; ++i) {
    if (isCancelled(token)) {
      result.candidates = std::move(candidates);
      return finish(result, SyncStatus::cancelled, "cancelled", begin);
    }
    refined.push_back(refineCandidate(readerA, readerB, a, b, o, units, evaluations[i], token, work));
  }
  // A candidate cut short by the token, or timing windows left unmeasured, would be judged on
  // part of its evidence: a cancelled pair says so instead.
  if (isCancelled(token)) {
    result.candidates = std::move(candidates);
    return finish(result, SyncStatus::cancelled, "cancelled", begin);
  }
  // Must come before the move below, after which candidates no longer holds the entries.
  fillCandidateCounters(refined, o, candidates);
  result.candidates = std::move(candidates);

  // All evaluations are passed, not just the refined ones: an offset beyond the limit can still
  // count as the runner-up. The call also sorts refined in place.
  Verdict verdict =
      judgePair({reference, other, readerA, readerB, o, units, evaluations, token, work}, refined, result);
  // The timing analysis also takes the token and may stop after an offset was set. Clearing the
  // flag keeps that offset out of the text and CSV reports.
  if (isCancelled(token)) {
    result.hasOffset = false;
    return finish(result, SyncStatus::cancelled, "cancelled", begin);
  }
  return finish(result, verdict.status, std::move(verdict.explanation), begin);
}

}  // namespace qvl::sync
