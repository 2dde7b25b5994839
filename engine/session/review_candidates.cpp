#include "session/review_candidates.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qvl::session {
namespace {

// Far more than any refinement or drift moves a place beyond the overlap.
constexpr double kReachMarginSeconds = 3600;

void add(std::vector<Candidate>& list, double position, const std::string& source) {
  for (const Candidate& c : list) {
    if (std::abs(c.position - position) < kDistinctPlaceSeconds) return;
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

RecorderReach recorderReach(const SessionResult& run) {
  std::vector<std::pair<double, double>> ranges;
  for (const ReferenceFile& file : run.references) {
    if (!file.start) continue;
    ranges.emplace_back(*file.start - kReachMarginSeconds,
                        *file.start + std::max(file.duration, 0.0) + kReachMarginSeconds);
  }
  std::sort(ranges.begin(), ranges.end());
  RecorderReach reach;
  for (const std::pair<double, double>& range : ranges) {
    if (!reach.ranges.empty() && range.first <= reach.ranges.back().second)
      reach.ranges.back().second = std::max(reach.ranges.back().second, range.second);
    else
      reach.ranges.push_back(range);
  }
  return reach;
}

bool RecorderReach::holds(double position, double clipDuration) const {
  // The ranges are apart and in order, so their ends rise too: the last range starting before
  // the clip's end is the only one the clip can overlap.
  const double clipEnd = position + std::max(clipDuration, 0.0);
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), clipEnd,
                                      [](double p, const std::pair<double, double>& range) { return p < range.first; });
  return after != ranges.begin() && position <= std::prev(after)->second;
}

}  // namespace qvl::session
