#pragma once

#include <filesystem>
#include <map>

#include "session/camera_clock.h"

namespace qvl::session {

// The camera clocks read during one export, by file; an entry is never replaced.
using ClockCache = std::map<std::filesystem::path, CameraClock>;

// The file's clock, read with readCameraClock on the first request only: a later request returns
// the stored clock whatever duration it passes. An unreadable file's empty clock is stored too,
// so each file is probed at most once per export.
CameraClock cachedCameraClock(ClockCache& cache, const std::filesystem::path& file, double durationSeconds);

}  // namespace qvl::session
