/*
 * Converts between seconds, fractions and whole counts; both divisions share one 128-bit quotient
 * and differ only in correcting truncation toward zero.
 */
#include "exporter/export_time.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace qvl::exporter {
namespace {

using i128 = __int128;

// a / b as a 128-bit fraction with a positive denominator.
void quotient(Rational a, Rational b, i128& num, i128& den) {
  // Widening comes before multiplying, so the product is not formed in a narrower type.
  num = static_cast<i128>(a.num) * b.den;
  den = static_cast<i128>(a.den) * b.num;
  if (den < 0) {
    num = -num;
    den = -den;
  }
}

constexpr i128 kCountLimit = i128{1} << 60;

int64_t clampCount(i128 v) { return static_cast<int64_t>(std::clamp(v, -kCountLimit, kCountLimit)); }

}  // namespace

Rational toRational(double seconds, int rate) {
  // For example, 0.5 s at rate 25 is 12.5, which rounds to 13 and gives 13/25.
  return Rational(static_cast<int64_t>(std::llround(seconds * rate)), rate);
}

std::string fcpTime(Rational t) {
  if (t.den == 1) return fmt::format("{}s", t.num);
  return fmt::format("{}/{}s", t.num, t.den);
}

int64_t floorDiv(Rational a, Rational b) {
  i128 num = 0, den = 0;
  quotient(a, b, num, den);
  if (den == 0) return 0;
  i128 q = num / den;
  // -7/2 truncates to -3 and must drop to -4.
  if (num % den != 0 && num < 0) --q;
  return clampCount(q);
}

int64_t ceilDiv(Rational a, Rational b) {
  i128 num = 0, den = 0;
  quotient(a, b, num, den);
  if (den == 0) return 0;
  i128 q = num / den;
  // 7/2 truncates to 3 and rises to 4; -7/2 is already right at -3.
  if (num % den != 0 && num > 0) ++q;
  return clampCount(q);
}

Rational times(int64_t count, Rational unit) { return Rational(count, 1) * unit; }

}  // namespace qvl::exporter
