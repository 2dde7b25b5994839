#pragma once

#include <cstddef>
#include <optional>
#include <vector>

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

}  // namespace qvl::exporter
