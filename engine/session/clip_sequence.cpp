/*
 * Checks numbered clips against the order their numbers imply. Clips are grouped by the text
 * before the trailing number and sorted by that number, and each group is judged alone. Clips
 * whose position is already settled act as anchors; the best-supported run of anchors that agrees
 * with the numbering becomes the chain. The chain then limits where the remaining clips may start,
 * so it has to be complete before their candidates are tested.
 */
#include "session/clip_sequence.h"

#include <algorithm>
#include <map>
#include <utility>

namespace qvl::sync {
namespace {

// Fifteen digits stay below 10^15, far inside int64_t, so building the number cannot overflow.
constexpr size_t kMaxClipNumberDigits = 15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The name without its extension, then without its folders.
std::string stemOf(const std::string& name) {
  std::string stem = name;
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.erase(dot);
  const size_t slash = stem.find_last_of("/\\");
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  return stem;
}

bool isAnchor(const SequenceClip& clip) { return clip.arbitrated && clip.candidates.size() == 1; }

// `series` holds clip indices in number order; fills the outcomes of its clips.
void checkSeries(const std::vector<size_t>& series, const std::vector<SequenceClip>& clips, double tol,
                 std::vector<SequenceOutcome>& outcomes) {
  std::vector<size_t> anchors;  // positions within `series`
  for (size_t s = 0; s < series.size(); ++s) {
    if (isAnchor(clips[series[s]])) anchors.push_back(s);
  }
  const auto position = [&](size_t s) { return clips[series[s]].candidates.front().position; };
  const auto duration = [&](size_t s) { return clips[series[s]].durationSeconds; };

  // Heaviest chain of anchors whose positions respect the numbering.
  std::vector<double> score(anchors.size());
  std::vector<ptrdiff_t> predecessor(anchors.size(), -1);
  size_t chainEnd = 0;
  for (size_t i = 0; i < anchors.size(); ++i) {
    // The extra 1 lets an anchor with zero support still lengthen a chain, so of two chains with
    // equal support the longer one wins.
    const double weight = clips[series[anchors[i]]].candidates.front().support + 1.0;
    double bestBefore = 0;
    for (size_t j = 0; j < i; ++j) {
      // An anchor may follow another from that one's end less the tolerance: after a clip at 100 s
      // lasting 30 s, with 1 s tolerance, from 129 s on. Ties keep the earlier predecessor.
      if (position(anchors[i]) >= position(anchors[j]) + duration(anchors[j]) - tol &&
          (predecessor[i] < 0 || score[j] > bestBefore)) {
        bestBefore = score[j];
        predecessor[i] = static_cast<ptrdiff_t>(j);
      }
    }
    // Example: 30 s anchors at 0, 500 and 100 s with supports 5, 1 and 5 score 6, 8 and 12. The
    // third cannot follow the second, so the chain is first and third, and the second becomes the
    // conflict.
    score[i] = weight + bestBefore;
    if (score[i] > score[chainEnd]) chainEnd = i;
  }
  std::vector<bool> chained(series.size(), false);
  if (!anchors.empty()) {
    for (ptrdiff_t a = static_cast<ptrdiff_t>(chainEnd); a >= 0; a = predecessor[a]) chained[anchors[a]] = true;
  }
  for (size_t s : anchors) {
    SequenceOutcome& outcome = outcomes[series[s]];
    outcome.candidateIndex = 0;
    // A lone anchor has nothing to disagree with and stays notChecked, yet it is chained and still
    // bounds its neighbours.
    if (anchors.size() >= 2) {
      outcome.verdict = chained[s] ? SequenceVerdict::inOrder : SequenceVerdict::orderConflict;
    }
  }

  // The nearest chained anchor on each side of every clip of the series.
  std::vector<ptrdiff_t> previous(series.size(), -1), next(series.size(), -1);
  for (size_t s = 1; s < series.size(); ++s) {
    previous[s] = chained[s - 1] ? static_cast<ptrdiff_t>(s - 1) : previous[s - 1];
  }
  for (size_t s = series.size(); s-- > 1;) {
    next[s - 1] = chained[s] ? static_cast<ptrdiff_t>(s) : next[s];
  }

  for (size_t s = 0; s < series.size(); ++s) {
    const SequenceClip& clip = clips[series[s]];
    if (isAnchor(clip) || clip.candidates.empty()) continue;
    if (previous[s] < 0 && next[s] < 0) continue;
    SequenceOutcome& outcome = outcomes[series[s]];
    if (previous[s] >= 0) {
      outcome.earliestStart =
          position(static_cast<size_t>(previous[s])) + duration(static_cast<size_t>(previous[s])) - tol;
    }
    // With the previous anchor at 100 s for 30 s, the next at 200 s, a 40 s clip and 1 s
    // tolerance, the start must lie in 129 ... 161 s, ends included.
    if (next[s] >= 0) outcome.latestStart = position(static_cast<size_t>(next[s])) - clip.durationSeconds + tol;
    int fitting = 0;
    int32_t fitIndex = -1;
    for (size_t c = 0; c < clip.candidates.size(); ++c) {
      const double p = clip.candidates[c].position;
      if ((outcome.earliestStart && p < *outcome.earliestStart) || (outcome.latestStart && p > *outcome.latestStart)) {
        continue;
      }
      if (++fitting == 1) fitIndex = static_cast<int32_t>(c);
    }
    if (fitting == 1) {
      outcome.candidateIndex = fitIndex;
      // A single fit bounded on one side only keeps its index but stays notChecked; confirmation
      // needs a chained anchor on both sides.
      if (outcome.earliestStart && outcome.latestStart) outcome.verdict = SequenceVerdict::confirmedByOrder;
    } else {
      outcome.candidateIndex = -1;
      outcome.verdict = fitting == 0 ? SequenceVerdict::noCandidateFits : SequenceVerdict::severalCandidatesFit;
    }
  }
}

}  // namespace

const char* toString(SequenceVerdict verdict) {
  switch (verdict) {
    case SequenceVerdict::notChecked:
      return "not checked";
    case SequenceVerdict::inOrder:
      return "in order";
    case SequenceVerdict::orderConflict:
      return "ORDER CONFLICT";
    case SequenceVerdict::confirmedByOrder:
      return "confirmed by order";
    case SequenceVerdict::noCandidateFits:
      return "no candidate fits the order";
    case SequenceVerdict::severalCandidatesFit:
      return "several candidates fit the order";
  }
  return "?";
}

std::optional<ClipNumber> parseClipNumber(const std::string& stem) {
  size_t digits = 0;
  while (digits < stem.size() && isDigit(stem[stem.size() - 1 - digits])) ++digits;
  if (digits == 0 || digits > kMaxClipNumberDigits) return std::nullopt;
  ClipNumber clip;
  // "C0012" gives prefix "C" and number 12; a stem of digits alone gives an empty prefix, which
  // forms a series too.
  clip.prefix = stem.substr(0, stem.size() - digits);
  for (size_t i = stem.size() - digits; i < stem.size(); ++i) clip.number = clip.number * 10 + (stem[i] - '0');
  return clip;
}

std::vector<SequenceOutcome> checkSequence(const std::vector<SequenceClip>& clips, const SequenceOptions& options) {
  std::vector<SequenceOutcome> outcomes(clips.size());
  std::map<std::string, std::vector<std::pair<int64_t, size_t>>> series;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (auto number = parseClipNumber(stemOf(clips[i].name))) series[number->prefix].emplace_back(number->number, i);
  }
  for (auto& [prefix, members] : series) {
    // Equal numbers fall back to input order, so the result is repeatable and the later input is
    // expected to start after the earlier.
    std::sort(members.begin(), members.end());
    std::vector<size_t> indices;
    indices.reserve(members.size());
    for (const auto& member : members) indices.push_back(member.second);
    checkSeries(indices, clips, options.overlapToleranceSeconds, outcomes);
  }
  return outcomes;
}

}  // namespace qvl::sync
