#pragma once

#include <cstdint>
#include <string>

#include "foundation/rational.h"
#include "foundation/timecode.h"

namespace qvl::exporter {

using qvl::timecodeToSeconds;

// seconds rounded to the nearest multiple of 1/rate, halves away from zero (reduced).
Rational toRational(double seconds, int rate);

// FCPXML time notation: "{num}s" for whole seconds, else "{num}/{den}s".
std::string fcpTime(Rational t);

// Exact floor and ceiling of a / b for b > 0. Counts are clamped to ±2^60 (billions of years
// of frames), so that sums of a few of them from a damaged session cannot overflow; 0 when the
// quotient is undefined.
int64_t floorDiv(Rational a, Rational b);
int64_t ceilDiv(Rational a, Rational b);

// count × unit, exact.
Rational times(int64_t count, Rational unit);

}  // namespace qvl::exporter
