#pragma once

#include <filesystem>
#include <map>
#include <optional>

#include "media/media_info.h"
#include "session/session_result.h"

namespace qvl::session {

// The times of day one camera file offers, seconds since midnight; absent when unreadable.
struct CameraClock {
  std::optional<double> timecode;               // start timecode of the first video stream
  std::optional<double> fileTime;               // time of day of the creation time
  std::optional<double> fileTimeMinusDuration;  // fileTime less the duration: may fall below 0
};

// The time of day of the file's video start timecode, seconds; none for a zero timecode.
std::optional<double> timecodeOf(const media::MediaInfo& info);

// The clock times one camera file offers; what cannot be read stays absent.
CameraClock readCameraClock(const std::filesystem::path& path, double durationSeconds);

// Places the clips of each camera that sound left unplaced or doubtful by that camera's clock,
// calibrated on the clips sound did place; returns how many it placed. `clocks` holds every
// clip's clock by path.
int placeByCameraClock(SessionResult& result, const std::map<std::filesystem::path, CameraClock>& clocks);

// Seconds taken modulo one day into (-43200, 43200].
double wrapDay(double seconds);

}  // namespace qvl::session
