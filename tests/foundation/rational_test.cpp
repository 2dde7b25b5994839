/*
 * Checks rational arithmetic, exact ordering and the conversion of counts between time bases.
 * Construction and division carry a zero denominator along as an invalid value, whereas rescaling
 * throws for it. The rescaling cases form a table with one expected result for each rounding mode.
 */
#include "foundation/rational.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace qvl {
namespace {

TEST(Rational, NormalisesSignAndReduces) {
  EXPECT_EQ(Rational(6, -4), Rational(-3, 2));
  EXPECT_EQ(Rational(0, -7), Rational(0, 1));
  const Rational invalid(5, 0);
  EXPECT_EQ(invalid.num, 5);
  EXPECT_EQ(invalid.den, 0);
  EXPECT_EQ(invalid.toDouble(), 0.0);
  EXPECT_EQ(invalid.toString(), "5/0");
  EXPECT_EQ(Rational(-1, 2).toString(), "-1/2");
  // The magnitude of INT64_MIN does not fit in int64_t, so reducing must not take it in that type.
  // The common factor 2 leaves -2^62 over 1.
  EXPECT_EQ(Rational(INT64_MIN, 2), Rational(INT64_MIN / 2, 1));
}

TEST(Rational, Arithmetic) {
  EXPECT_EQ(Rational(1, 3) + Rational(1, 6), Rational(1, 2));
  EXPECT_EQ(Rational(1, 2) - Rational(1, 2), Rational(0, 1));
  EXPECT_EQ(Rational(2, 3) * Rational(3, 4), Rational(1, 2));
  EXPECT_EQ((Rational(2, 3) / Rational(0, 1)).den, 0);
}

TEST(Rational, OrdersExactly) {
  EXPECT_LT(Rational(1, 3), Rational(1, 2));
  // 30000/1001 is just above 29.97: the cross products are 3000000 and 2999997.
  EXPECT_GT(Rational(30000, 1001), Rational(2997, 100));
  EXPECT_EQ(Rational(1, 2) <=> Rational(2, 4), std::strong_ordering::equal);
  // Cross products beyond 64 bits still compare correctly.
  EXPECT_LT(Rational(INT64_MAX - 1, INT64_MAX), Rational(INT64_MAX, INT64_MAX - 1));
}

// The exact result is value * from / to. Down and up go towards negative and positive infinity,
// not by magnitude: -1.5 gives -2 down and -1 up.
struct RescaleCase {
  int64_t value;
  Rational from, to;
  int64_t nearest, down, up, towardZero;
};

TEST(Rational, RescaleRoundsAsAsked) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  // A zero source base is valid and gives 0. INT64_MAX / 2 loses its half before it is doubled,
  // hence kMax - 1 and not kMax.
  const RescaleCase cases[] = {
      {1, {1, 1}, {1, 90000}, 90000, 90000, 90000, 90000},
      {1, {1, 3}, {1, 2}, 1, 0, 1, 0},       // 2/3
      {3, {1, 2}, {1, 1}, 2, 1, 2, 1},       // 1.5: halves away from zero
      {-3, {1, 2}, {1, 1}, -2, -2, -1, -1},  // -1.5
      {-1, {1, 3}, {1, 1}, 0, -1, 0, 0},     // -1/3
      {7, {0, 1}, {1, 1}, 0, 0, 0, 0},
      // Sample 1 at 48 kHz is 1.875 ticks of 90 kHz.
      {1, {1, 48000}, {1, 90000}, 2, 1, 2, 1},
      // 10 hours at 90 kHz to 48 kHz samples: exact with no 64-bit overflow in between.
      {3240000000, {1, 90000}, {1, 48000}, 1728000000, 1728000000, 1728000000, 1728000000},
      {INT64_MAX / 2, {1, 48000}, {1, 96000}, kMax - 1, kMax - 1, kMax - 1, kMax - 1},
      // Beyond the 64-bit range: held at its ends.
      {kMax, {1, 1}, {1, 1000000}, kMax, kMax, kMax, kMax},
      {kMin, {1, 1}, {1, 48000}, kMin, kMin, kMin, kMin},
  };
  for (const RescaleCase& c : cases) {
    const auto at = [&](Rounding r) { return Rational::rescale(c.value, c.from, c.to, r); };
    EXPECT_EQ(at(Rounding::nearest), c.nearest) << c.value << " " << c.from.toString();
    EXPECT_EQ(at(Rounding::down), c.down) << c.value << " " << c.from.toString();
    EXPECT_EQ(at(Rounding::up), c.up) << c.value << " " << c.from.toString();
    EXPECT_EQ(at(Rounding::towardZero), c.towardZero) << c.value << " " << c.from.toString();
    // Leaving out the rounding argument means nearest.
    EXPECT_EQ(Rational::rescale(c.value, c.from, c.to), c.nearest) << c.value << " " << c.from.toString();
  }
}

TEST(Rational, RescaleRejectsInvalidTimeBases) {
  // Zero is refused only as the target base, where it would be the divisor; a zero denominator is
  // refused on either side.
  for (const auto& [from, to] : {std::pair{Rational(1, 1), Rational(0, 1)}, std::pair{Rational(1, 0), Rational(1, 1)},
                                 std::pair{Rational(1, 1), Rational(1, 0)}}) {
    try {
      Rational::rescale(5, from, to);
      // Reached only when rescale returns. Catching by hand lets the message be checked along with
      // the type.
      ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Rational::rescale: invalid time base");
    }
  }
}

}  // namespace
}  // namespace qvl
