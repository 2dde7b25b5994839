#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sync/evidence_support.h"
#include "sync/sync_result.h"

namespace qvl::sync {

// One pair result offered for arbitration: where its recorder file starts, and the result.
struct ArbiterInput {
  std::optional<double> referenceStart;  // seconds on the device timeline; empty when the file has no time
  const SyncResult* result = nullptr;    // not owned; null is skipped
};

enum class ArbiterRole : int32_t { notCandidate = 0, winner = 1, agrees = 2, superseded = 3, competing = 4 };

const char* toString(ArbiterRole role);  // "?" out of range

// Which device position the pair results of one clip agree on, and why.
struct ArbiterOutcome {
  bool found = false;              // a position was chosen
  bool competing = false;          // the best group has a competitor of comparable support
  double position = 0;             // best result of the best group, also when competing
  double support = 0;              // of the best group
  double runnerUpSupport = 0;      // of the second group in rank; 0 with one group
  std::vector<ArbiterRole> roles;  // one per input, in input order
  std::string explanation;         // one English sentence
};

// The device position on which the pair results of one clip agree. Items at the same position
// keep their input order, so the outcome never depends on the sort.
ArbiterOutcome arbitrate(const std::vector<ArbiterInput>& inputs, const ArbiterOptions& options);

}  // namespace qvl::sync
