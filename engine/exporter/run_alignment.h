#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "session/camera_clock.h"
#include "session/session_result.h"

namespace qvl::session {

// The clock of a camera file from its path and duration in seconds.
using CameraClockReader = std::function<CameraClock(const std::filesystem::path&, double)>;

// Each function below measures the offset of run b on run a's device timeline: a position x on
// b lies at x + offset on a.

// From the clips both runs placed by sound: the middle of the differences within 0.1 s of their
// upper median, when at least two agree. `agree` and `shared` (either may be null) receive the
// agreeing and the shared clips.
std::optional<double> recorderOffset(const SessionResult& a, const SessionResult& b, int* agree, int* shared);

// From the cameras' clocks (timecode, else file time, else file time less duration), each camera
// calibrated in each run on its clips placed by sound; the cameras must agree within 2 s by a
// majority. `agree` (may be null) receives the agreeing cameras, or all that gave an offset when
// there was no majority.
std::optional<double> recorderCameraOffset(const SessionResult& a, const SessionResult& b,
                                           const CameraClockReader& clock, int* agree);

// From the runs' recording-time origins, when both have one.
std::optional<double> recorderClockOffset(const SessionResult& a, const SessionResult& b);

}  // namespace qvl::session
