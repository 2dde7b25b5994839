#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "session/session_result.h"

namespace qvl::session {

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
// has a start, with a margin for refinements near the edges. Empty when no file has a start.
struct CandidateReach {
  double from = 0;
  double to = -1;
  bool holds(double position) const { return position >= from && position <= to; }
};
CandidateReach candidateReach(const SessionResult& run, const ClipRun& clip);

}  // namespace qvl::session
