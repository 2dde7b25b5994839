#include "session/review_candidates.h"

#include <algorithm>
#include <cmath>

namespace qvl::session {
namespace {

constexpr double kNearSeconds = 0.5;
// Far more than any refinement or drift moves a place beyond the overlap.
constexpr double kReachMarginSeconds = 3600;

void add(std::vector<Candidate>& list, double position, const std::string& source) {
  for (const Candidate& c : list) {
    if (std::abs(c.position - position) < kNearSeconds) return;
  }
  list.push_back({position, source});
}

}  // namespace

std::vector<Candidate> candidatePositions(const SessionResult& run, const ClipRun& clip) {
  std::vector<Candidate> list;
  if (clip.placement.devicePosition) list.push_back({*clip.placement.devicePosition, "decision"});
  if (clip.placement.alternativePosition) add(list, *clip.placement.alternativePosition, "alternative");
  for (size_t i = 0; i < clip.results.size() && i < run.references.size(); ++i) {
    const ReferenceFile& file = run.references[i];
    const sync::SyncResult& result = clip.results[i];
    const bool usable = result.status >= sync::SyncStatus::ambiguous && result.status <= sync::SyncStatus::verified;
    if (!file.start || !result.hasOffset || !usable) continue;
    add(list, *file.start + result.offsetSeconds, file.name);
    if (result.alternativeOffset) add(list, *file.start + *result.alternativeOffset, file.name);
  }
  return list;
}

size_t mostCandidates(const SessionResult& run) { return 2 + 2 * run.references.size(); }

CandidateReach candidateReach(const SessionResult& run, const ClipRun& clip) {
  CandidateReach reach;
  bool any = false;
  for (const ReferenceFile& file : run.references) {
    if (!file.start) continue;
    const double from = *file.start - std::max(clip.duration, 0.0);
    const double to = *file.start + std::max(file.duration, 0.0);
    reach = any ? CandidateReach{std::min(reach.from, from), std::max(reach.to, to)} : CandidateReach{from, to};
    any = true;
  }
  if (any) {
    reach.from -= kReachMarginSeconds;
    reach.to += kReachMarginSeconds;
  }
  return reach;
}

}  // namespace qvl::session
