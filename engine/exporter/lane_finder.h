#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/rational.h"

namespace qvl::exporter {

// Finds the first lane, in lane order, whose last clip ends by a given time. A tree keeps the
// earliest end below each node, so a pile of overlapping clips costs a few steps per clip instead
// of a pass over every lane.
class LaneFinder {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  explicit LaneFinder(size_t lanes) {
    while (leaves_ < lanes) leaves_ *= 2;
    ends_.resize(2 * leaves_);
  }

  size_t firstFree(Rational offset) const {
    if (!free(1, offset)) return kNone;
    size_t node = 1;
    while (node < leaves_) node = free(2 * node, offset) ? 2 * node : 2 * node + 1;
    return node - leaves_;
  }

  void setEnd(size_t lane, Rational end) {
    size_t node = leaves_ + lane;
    ends_[node] = end;
    for (node /= 2; node >= 1; node /= 2) {
      const std::optional<Rational>& left = ends_[2 * node];
      const std::optional<Rational>& right = ends_[2 * node + 1];
      ends_[node] = !right || (left && *left <= *right) ? left : right;
    }
  }

 private:
  bool free(size_t node, Rational offset) const { return ends_[node] && *ends_[node] <= offset; }

  size_t leaves_ = 1;
  std::vector<std::optional<Rational>> ends_;  // empty: no lane below
};

// The lane of an angle a clip starting at `start` goes on: the first while it is empty, else the
// first free one, else a new lane named after the angle, with a warning that says where it went.
template <class Lane>
size_t laneFor(std::vector<Lane>& lanes, bool firstIsEmpty, const LaneFinder& finder, Rational start,
               const std::string& clipName, std::vector<std::string>& warnings) {
  if (firstIsEmpty) return 0;
  const size_t index = finder.firstFree(start);
  if (index != LaneFinder::kNone) return index;
  Lane extra;
  extra.name = fmt::format("{} ({})", lanes[0].name, lanes.size() + 1);
  warnings.push_back(
      fmt::format("{}: overlaps another clip of angle '{}' \u2014 moved to '{}'", clipName, lanes[0].name, extra.name));
  lanes.push_back(std::move(extra));
  return lanes.size() - 1;
}

}  // namespace qvl::exporter
