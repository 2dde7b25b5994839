#pragma once

#include "foundation/rational.h"

namespace qvl::session {

// The frame duration of a frame rate: the NTSC rates (23.976, 29.97, 59.94, 119.88 within 0.01)
// exactly as 1001/(1000 n), any other as 1/n with n the rate rounded (halves away from zero).
// A rate outside 0.5 ... 1000 frames per second, or not a number, gives 1/25.
Rational frameDurationForFps(double fps);

// The whole frames per second the export builders take: the rate rounded, or 25 outside
// 0.5 ... 1000 frames per second.
int wholeFps(double fps);

}  // namespace qvl::session
