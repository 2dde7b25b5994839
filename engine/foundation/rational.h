#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace qvl {

// How an exact quotient becomes a whole number.
enum class Rounding {
  nearest,     // to the nearest, halves away from zero
  down,        // toward minus infinity
  up,          // toward plus infinity
  towardZero,  // the fraction dropped
};

// An exact fraction for time bases, frame rates and timeline times.
// After the normalising constructor either den > 0 and the fraction is reduced,
// or den == 0 and the value is invalid (num kept as given).
struct Rational {
  int64_t num = 0;  // carries the sign
  int64_t den = 1;  // > 0 when valid, 0 when invalid

  constexpr Rational() = default;
  Rational(int64_t numerator, int64_t denominator);

  // num / den; 0.0 for an invalid value.
  double toDouble() const;
  // "num/den" in decimal, also for invalid values ("5/0").
  std::string toString() const;

  // value ticks of `from` seconds in ticks of `to` seconds, rounded as `rounding` says (to the
  // nearest, halves away from zero, unless told otherwise); every conversion between time bases
  // goes through here. A result beyond the 64-bit range is held at its end. Throws
  // std::invalid_argument on an invalid time base.
  static int64_t rescale(int64_t value, Rational from, Rational to, Rounding rounding = Rounding::nearest);
};

// Products are formed in wrapping 64-bit arithmetic; operands whose products leave
// the 64-bit range are outside the contract.
Rational operator+(Rational a, Rational b);
Rational operator-(Rational a, Rational b);
Rational operator*(Rational a, Rational b);
Rational operator/(Rational a, Rational b);  // by zero: den 0 (invalid)

inline bool operator==(Rational a, Rational b) { return a.num == b.num && a.den == b.den; }
// Exact: compares 128-bit cross products. Meaningful for positive denominators.
std::strong_ordering operator<=>(Rational a, Rational b);

}  // namespace qvl
