#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "session/session_result.h"

namespace qvl::session {

// A run offers no two places of one clip closer than this: the later one is left out.
inline constexpr double kDistinctPlaceSeconds = 0.5;

// One place where a clip might start, on the run's timeline.
struct Candidate {
  double position = 0;  // seconds
  std::string source;   // "decision", "alternative" or the recorder file's name
};

// The decided place, the alternative and every usable pair result's places of one clip of a
// recorder run, without places under half a second from an earlier one.
std::vector<Candidate> candidatePositions(const SessionResult& run, const ClipRun& clip);

// The most places candidatePositions gives any clip of the run: the decision, the alternative
// and two for each recorder file.
size_t mostCandidates(const SessionResult& run);

// Where a pair result can put a clip of the run: so that the clip overlaps a recorder file that
// has a start, with a margin for refinements near the edges. Built once per run; empty when no file
// has a start; the gaps between files far apart are outside it.
struct RecorderReach {
  std::vector<std::pair<double, double>> ranges;  // the files widened by the margin: in order, apart
  // Whether a clip of `clipDuration` s starting at `position` would overlap one of them.
  bool holds(double position, double clipDuration) const;
};
RecorderReach recorderReach(const SessionResult& run);

}  // namespace qvl::session
