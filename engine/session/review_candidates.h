#pragma once

#include <string>

namespace qvl::session {

// One place where a clip might start, on the run's timeline.
struct Candidate {
  double position = 0;  // seconds
  std::string source;   // "decision", "alternative" or the recorder file's name
};

}  // namespace qvl::session
