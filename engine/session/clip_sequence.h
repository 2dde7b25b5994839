#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvl::sync {

// One possible start of a clip on the device timeline.
struct SequenceCandidate {
  double position = 0;  // seconds
  double support = 0;   // evidence behind it
};

// One camera clip as the clip-order check sees it.
struct SequenceClip {
  std::string name;  // file name, UTF-8
  double durationSeconds = 0;
  bool arbitrated = false;  // arbitration found a position; then `candidates` holds exactly it
  std::vector<SequenceCandidate> candidates;
};

struct SequenceOptions {
  double overlapToleranceSeconds = 0;  // how far clips of one series may overlap and still be in order
};

enum class SequenceVerdict : int32_t {
  notChecked = 0,
  inOrder = 1,
  orderConflict = 2,
  confirmedByOrder = 3,
  noCandidateFits = 4,
  severalCandidatesFit = 5
};

const char* toString(SequenceVerdict verdict);  // "?" out of range

struct SequenceOutcome {
  SequenceVerdict verdict = SequenceVerdict::notChecked;
  int32_t candidateIndex = -1;          // into the clip's candidates; -1 for none
  std::optional<double> earliestStart;  // from the previous chained anchor
  std::optional<double> latestStart;    // from the next chained anchor
};

// The running number at the end of a camera clip's stem, and the text before it.
struct ClipNumber {
  std::string prefix;
  int64_t number = 0;
};

// One to fifteen trailing ASCII digits make the number; otherwise there is none.
std::optional<ClipNumber> parseClipNumber(const std::string& stem);

// Checks each camera series (clips sharing a prefix) against its numbering: one outcome per
// clip, in input order.
std::vector<SequenceOutcome> checkSequence(const std::vector<SequenceClip>& clips, const SequenceOptions& options);

}  // namespace qvl::sync
