#pragma once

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

}  // namespace qvl::session
