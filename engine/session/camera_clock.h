#pragma once

#include <optional>

namespace qvl::session {

// The times of day one camera file offers, seconds since midnight; absent when unreadable.
struct CameraClock {
  std::optional<double> timecode;               // start timecode of the first video stream
  std::optional<double> fileTime;               // time of day of the creation time
  std::optional<double> fileTimeMinusDuration;  // fileTime less the duration: may fall below 0
};

}  // namespace qvl::session
