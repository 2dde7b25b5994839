#include "session/arbitration.h"

#include <algorithm>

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

bool usable(const ArbiterInput& input) {
  return input.result != nullptr && input.referenceStart && input.result->hasOffset &&
         (input.result->status == SyncStatus::reliable || input.result->status == SyncStatus::verified);
}

}  // namespace

const char* toString(ArbiterRole role) {
  switch (role) {
    case ArbiterRole::notCandidate: return "not candidate";
    case ArbiterRole::winner: return "winner";
    case ArbiterRole::agrees: return "agrees";
    case ArbiterRole::superseded: return "superseded";
    case ArbiterRole::competing: return "competing";
  }
  return "?";
}

ArbiterOutcome arbitrate(const std::vector<ArbiterInput>& inputs, const ArbiterOptions& options) {
  ArbiterOutcome outcome;
  outcome.roles.assign(inputs.size(), ArbiterRole::notCandidate);

  std::vector<Item> items;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!usable(inputs[i])) continue;
    items.push_back({i, *inputs[i].referenceStart + inputs[i].result->offsetSeconds,
                     evidenceSupport(*inputs[i].result, options)});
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
  const double competingLevel = options.competingRatio * outcome.support;
  for (size_t g = 1; g < groups.size(); ++g) {
    const ArbiterRole role = groups[g].support >= competingLevel ? ArbiterRole::competing : ArbiterRole::superseded;
    for (const Item& item : groups[g].items) outcome.roles[item.input] = role;
  }

  if (groups.size() >= 2 && outcome.runnerUpSupport >= competingLevel) {
    for (const Item& item : best.items) outcome.roles[item.input] = ArbiterRole::competing;
    outcome.competing = true;
    outcome.explanation = fmt::format("{} device positions with comparable support ({:.2f} vs {:.2f}; repeated content?)",
                                      groups.size(), outcome.support, outcome.runnerUpSupport);
    return outcome;
  }
  outcome.found = true;
  if (groups.size() == 1) {
    outcome.explanation = fmt::format("position {:.3f} s (support {:.2f}, {} result(s))", outcome.position,
                                      outcome.support, best.items.size());
  } else {
    outcome.explanation = fmt::format("position {:.3f} s (support {:.2f}); {} weaker position(s) superseded (best {:.2f})",
                                      outcome.position, outcome.support, groups.size() - 1, outcome.runnerUpSupport);
  }
  return outcome;
}

}  // namespace qvl::sync
