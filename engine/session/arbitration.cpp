#include "session/arbitration.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace qvl::sync {
namespace {

struct Item {
  size_t input = 0;
  double position = 0;
  double support = 0;
};

struct Group {
  std::vector<Item> items;  // in position order
  double support = 0;
};

// A timing window this far from its result's offset measured something else.
constexpr double kAgreeingSeconds = 0.05;
// Support of the sound that matches at one place only, below which it settles nothing: about two
// stretches of the clip matched well.
constexpr double kMinOwnSupport = 1.0;

// A stretch of the clip, in seconds of the clip's own time, where a result found the clip's sound
// at its place, with the support it adds there.
struct Stretch {
  double from = 0;
  double to = 0;
  double support = 0;
};

// The two stretches share at least half of the shorter one.
bool sameStretch(const Stretch& x, const Stretch& y) {
  const double shared = std::min(x.to, y.to) - std::max(x.from, y.from);
  return shared > 0 && shared >= 0.5 * std::min(x.to - x.from, y.to - y.from);
}

bool coveredBy(const Stretch& x, const std::vector<Stretch>& stretches) {
  return std::any_of(stretches.begin(), stretches.end(), [&](const Stretch& y) { return sameStretch(x, y); });
}

// Where a result found the clip's sound: its matched fingerprint segments and wave-matched windows
// with what they add to evidenceSupport, and the timing windows that agree with its offset, which
// add their correlation's share where nothing else of the result counted already.
void addStretches(const SyncResult& r, const ArbiterOptions& o, std::vector<Stretch>& out) {
  const double at = r.offsetSeconds;
  std::vector<Stretch> own;
  for (const fp::SegmentMatch& s : r.segments)
    if (s.matched) {
      const double from = static_cast<double>(s.startFrameA) * o.frameSeconds - at;
      own.push_back(
          {from, from + static_cast<double>(s.frames) * o.frameSeconds, segmentSupport(s.ber, o.berThreshold)});
    }
  for (const RefinedSegment& w : r.windows)
    if (w.waveMatched)
      own.push_back({w.timeA - at, w.timeA - at + o.windowSeconds, w.inFpMatch ? 0.0 : windowShare(w.r, o.rThreshold)});
  for (const TimingPoint& p : r.points) {
    if (std::fabs(p.offsetSeconds - at) > kAgreeingSeconds) continue;
    Stretch s{p.timeA - o.windowSeconds / 2 - at, p.timeA + o.windowSeconds / 2 - at, 0.0};
    if (!coveredBy(s, own)) s.support = windowShare(p.r, o.rThreshold);
    own.push_back(s);
  }
  out.insert(out.end(), own.begin(), own.end());
}

std::vector<Stretch> stretchesOf(const Group& group, const std::vector<ArbiterInput>& inputs, const ArbiterOptions& o) {
  std::vector<Stretch> stretches;
  for (const Item& item : group.items) addStretches(*inputs[item.input].result, o, stretches);
  return stretches;
}

// The support of the stretches that match at one place and not at the other.
double ownSupport(const std::vector<Stretch>& place, const std::vector<Stretch>& other) {
  double sum = 0;
  for (const Stretch& s : place)
    if (s.support > 0 && s.to > s.from && !coveredBy(s, other)) sum += s.support;
  return sum;
}

// The place a clip's own sound settles, and the support of the sound that matches only there and
// only at its strongest competitor.
struct OwnSound {
  size_t group = 0;
  double support = 0;
  double rival = 0;
};

// Of the two best places, when they match the clip comparably: the one whose own sound, the
// stretches of the clip that match there and not at a competitor, outweighs what matches only at
// each competitor as a group outweighs a superseded one. A clip whose sound matches alike at both
// (nothing but repeated content) settles nothing.
std::optional<OwnSound> settleByOwnSound(const std::vector<Group>& groups, const std::vector<ArbiterInput>& inputs,
                                         const ArbiterOptions& o) {
  std::vector<std::vector<Stretch>> stretches;
  for (const Group& group : groups) stretches.push_back(stretchesOf(group, inputs, o));
  for (size_t x = 0; x < 2; ++x) {
    std::optional<OwnSound> settled;
    for (size_t y = 0; y < groups.size(); ++y) {
      if (y == x || groups[y].support < o.competingRatio * groups[x].support) continue;
      const double own = ownSupport(stretches[x], stretches[y]), rival = ownSupport(stretches[y], stretches[x]);
      if (own < kMinOwnSupport || rival >= o.competingRatio * own) {
        settled.reset();
        break;
      }
      if (!settled) settled = OwnSound{x, own, rival};  // groups are ranked: the first is the strongest
    }
    if (settled) return settled;
  }
  return std::nullopt;
}

bool usable(const ArbiterInput& input) {
  return input.result != nullptr && input.referenceStart && input.result->hasOffset &&
         (input.result->status == SyncStatus::reliable || input.result->status == SyncStatus::verified);
}

}  // namespace

const char* toString(ArbiterRole role) {
  switch (role) {
    case ArbiterRole::notCandidate:
      return "not candidate";
    case ArbiterRole::winner:
      return "winner";
    case ArbiterRole::agrees:
      return "agrees";
    case ArbiterRole::superseded:
      return "superseded";
    case ArbiterRole::competing:
      return "competing";
  }
  return "?";
}

ArbiterOutcome arbitrate(const std::vector<ArbiterInput>& inputs, const ArbiterOptions& options) {
  ArbiterOutcome outcome;
  outcome.roles.assign(inputs.size(), ArbiterRole::notCandidate);

  std::vector<Item> items;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!usable(inputs[i])) continue;
    items.push_back(
        {i, *inputs[i].referenceStart + inputs[i].result->offsetSeconds, evidenceSupport(*inputs[i].result, options)});
  }
  if (items.empty()) {
    outcome.explanation = "no reliable result on the device timeline";
    return outcome;
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.position < b.position; });

  std::vector<Group> groups;
  for (const Item& item : items) {
    if (groups.empty() || item.position - groups.back().items.back().position > options.groupToleranceSeconds) {
      groups.emplace_back();
    }
    groups.back().items.push_back(item);
    groups.back().support += item.support;
  }
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.support > b.support; });

  const double competingLevel = options.competingRatio * groups.front().support;
  std::optional<OwnSound> own;
  if (groups.size() >= 2 && groups[1].support >= competingLevel) {
    own = settleByOwnSound(groups, inputs, options);
    if (own && own->group != 0) std::swap(groups[0], groups[1]);
  }

  const Group& best = groups.front();
  outcome.support = best.support;
  outcome.runnerUpSupport = groups.size() > 1 ? groups[1].support : 0.0;

  const Item* winner = &best.items.front();
  for (const Item& item : best.items) {
    if (item.support > winner->support) winner = &item;
  }
  outcome.position = winner->position;

  for (const Item& item : best.items) {
    outcome.roles[item.input] = &item == winner ? ArbiterRole::winner : ArbiterRole::agrees;
  }
  const double rivalLevel = options.competingRatio * outcome.support;
  for (size_t g = 1; g < groups.size(); ++g) {
    const ArbiterRole role = groups[g].support >= rivalLevel && !own ? ArbiterRole::competing : ArbiterRole::superseded;
    for (const Item& item : groups[g].items) outcome.roles[item.input] = role;
  }

  if (groups.size() >= 2 && outcome.runnerUpSupport >= rivalLevel && !own) {
    for (const Item& item : best.items) outcome.roles[item.input] = ArbiterRole::competing;
    outcome.competing = true;
    outcome.explanation =
        fmt::format("{} device positions with comparable support ({:.2f} vs {:.2f}; repeated content?)", groups.size(),
                    outcome.support, outcome.runnerUpSupport);
    return outcome;
  }
  outcome.found = true;
  if (groups.size() == 1) {
    outcome.explanation = fmt::format("position {:.3f} s (support {:.2f}, {} result(s))", outcome.position,
                                      outcome.support, best.items.size());
  } else if (own) {
    outcome.explanation = fmt::format(
        "position {:.3f} s (support {:.2f}); {} other position(s) of comparable support (best {:.2f}) superseded by "
        "the sound that matches at one place only ({:.2f} vs {:.2f})",
        outcome.position, outcome.support, groups.size() - 1, outcome.runnerUpSupport, own->support, own->rival);
  } else {
    outcome.explanation =
        fmt::format("position {:.3f} s (support {:.2f}); {} weaker position(s) superseded (best {:.2f})",
                    outcome.position, outcome.support, groups.size() - 1, outcome.runnerUpSupport);
  }
  return outcome;
}

}  // namespace qvl::sync
