#pragma once

#include <filesystem>
#include <vector>

#include "session/session_input.h"

namespace qvl::session {

// Seconds of media by the probe's duration, at least 1; 1 without a duration.
double workWeight(const std::filesystem::path& path);

// The weights of many files on 2 to 8 threads, in path order; reports phase "scan" every
// 20th file and at the last one.
std::vector<double> workWeights(const std::vector<std::filesystem::path>& paths, const ProgressCallback& progress);

}  // namespace qvl::session
