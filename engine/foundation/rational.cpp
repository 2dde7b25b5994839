#include "foundation/rational.h"

#include <limits>
#include <numeric>
#include <stdexcept>

namespace qvl {
namespace {

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Wrapping product: defined behaviour for out-of-contract operands.
int64_t wrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

Rational::Rational(int64_t numerator, int64_t denominator) {
  if (denominator == 0) {
    num = numerator;
    den = 0;
    return;
  }
  const bool negative = (numerator < 0) != (denominator < 0);
  uint64_t n = magnitude(numerator);
  uint64_t d = magnitude(denominator);
  const uint64_t g = std::gcd(n, d);  // n == 0 gives d, so zero becomes 0/1
  n /= g;
  d /= g;
  num = static_cast<int64_t>(negative ? 0 - n : n);
  den = static_cast<int64_t>(d);
}

double Rational::toDouble() const { return den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den); }

std::string Rational::toString() const { return std::to_string(num) + "/" + std::to_string(den); }

int64_t Rational::rescale(int64_t value, Rational from, Rational to, Rounding rounding) {
  if (from.den == 0 || to.den == 0 || to.num == 0) throw std::invalid_argument("Rational::rescale: invalid time base");
  using i128 = __int128;
  using u128 = unsigned __int128;
  // value × from.num is exact in 128 bits; its product with to.den wraps modulo 2^128.
  i128 n = static_cast<i128>(static_cast<u128>(static_cast<i128>(value) * from.num) *
                             static_cast<u128>(static_cast<i128>(to.den)));
  i128 d = static_cast<i128>(from.den) * to.num;
  if (d < 0) {
    n = static_cast<i128>(0 - static_cast<u128>(n));
    d = -d;
  }
  i128 q = n / d;  // toward zero
  const i128 r = n - q * d;
  if (r != 0) {
    const i128 away = n >= 0 ? 1 : -1;
    switch (rounding) {
      case Rounding::nearest:
        if (2 * (r < 0 ? -r : r) >= d) q += away;
        break;
      case Rounding::down:
        if (n < 0) q -= 1;
        break;
      case Rounding::up:
        if (n > 0) q += 1;
        break;
      case Rounding::towardZero:
        break;
    }
  }
  if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}

Rational operator+(Rational a, Rational b) {
  return {wrapAdd(wrapMul(a.num, b.den), wrapMul(b.num, a.den)), wrapMul(a.den, b.den)};
}

Rational operator-(Rational a, Rational b) {
  return {wrapSub(wrapMul(a.num, b.den), wrapMul(b.num, a.den)), wrapMul(a.den, b.den)};
}

Rational operator*(Rational a, Rational b) { return {wrapMul(a.num, b.num), wrapMul(a.den, b.den)}; }

Rational operator/(Rational a, Rational b) { return {wrapMul(a.num, b.den), wrapMul(a.den, b.num)}; }

std::strong_ordering operator<=>(Rational a, Rational b) {
  const __int128 left = static_cast<__int128>(a.num) * b.den;
  const __int128 right = static_cast<__int128>(b.num) * a.den;
  return left <=> right;
}

}  // namespace qvl
