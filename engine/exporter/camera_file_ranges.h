#pragma once

#include <map>
#include <string>
#include <utility>

#include "session/session_result.h"

namespace qvl::session {

// Per camera label (byte order), the smallest and the largest file name of a run's clips.
using CameraFileRanges = std::map<std::string, std::pair<std::string, std::string>>;

// Extends `ranges` by the file names of the run's clips placed by sound; names compare byte-wise.
void cameraFileRanges(const SessionResult& run, CameraFileRanges& ranges);

}  // namespace qvl::session
