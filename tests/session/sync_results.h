#pragma once

#include <cmath>

#include "sync/sync_result.h"

namespace qvl::session::testing {

// A pair result whose evidence support is exactly `support` at the fingerprint threshold 0.3:
// whole units from perfect segments, the fraction from one segment with a raised error rate.
inline sync::SyncResult resultWithSupport(sync::SyncStatus status, double offsetSeconds, double support) {
  sync::SyncResult result;
  result.status = status;
  result.hasOffset = true;
  result.offsetSeconds = offsetSeconds;
  result.support = support;
  const double whole = std::floor(support);
  for (int i = 0; i < static_cast<int>(whole); ++i) {
    result.segments.push_back({.ber = 0.0, .evaluated = true, .matched = true});
  }
  if (support > whole)
    result.segments.push_back({.ber = 0.3 * (1.0 - (support - whole)), .evaluated = true, .matched = true});
  return result;
}

}  // namespace qvl::session::testing
