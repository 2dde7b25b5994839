#include "exporter/frame_duration.h"

#include <cmath>

namespace qvl::session {
namespace {

constexpr double kLowestFps = 0.5;  // below, the rate rounds to no frames at all
constexpr double kHighestFps = 1000;
constexpr int kFallbackFps = 25;
constexpr int64_t kNtscBases[] = {24000, 30000, 60000, 120000};

bool usable(double fps) { return fps >= kLowestFps && fps <= kHighestFps; }  // false for NaN

}  // namespace

int wholeFps(double fps) { return usable(fps) ? static_cast<int>(std::llround(fps)) : kFallbackFps; }

Rational frameDurationForFps(double fps) {
  if (!usable(fps)) return Rational(1, kFallbackFps);
  for (const int64_t base : kNtscBases)
    if (std::abs(fps - static_cast<double>(base) / 1001.0) < 0.01) return Rational(1001, base);
  return Rational(1, wholeFps(fps));
}

}  // namespace qvl::session
