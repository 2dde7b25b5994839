#include "foundation/bits.h"

#include <gtest/gtest.h>

namespace qvl {
namespace {

TEST(Bits, FieldsAcrossBytesAndPastTheEnd) {
  const uint8_t bytes[] = {0b1011'0011, 0b1100'0101};
  Bits r{bytes, sizeof bytes};
  EXPECT_EQ(r.get(3), 0b101u);
  EXPECT_EQ(r.get(9), 0b1'0011'1100u);
  EXPECT_FALSE(r.overrun);
  EXPECT_EQ(r.get(6), 0b0101'00u);  // two bits past the end read as zero
  EXPECT_TRUE(r.overrun);
  EXPECT_EQ(r.pos, 18u);
}

TEST(Bits, ExpGolombCodes) {
  // 1 | 010 | 011 | 00100 | 00101 | 0000000 (pad): ue 0, 1, 2, 3; then se of code 4 is -2.
  const uint8_t bytes[] = {0b1010'0110, 0b0100'0010, 0b1000'0000};
  Bits r{bytes, sizeof bytes};
  EXPECT_EQ(r.ue(), 0u);
  EXPECT_EQ(r.ue(), 1u);
  EXPECT_EQ(r.ue(), 2u);
  EXPECT_EQ(r.ue(), 3u);
  EXPECT_EQ(r.se(), -2);
  EXPECT_FALSE(r.overrun);
  r.ue();  // only zeros left: stops at the end
  EXPECT_TRUE(r.overrun);
}

TEST(Bits, LongestExpGolombCode) {
  // 32 zeros, a one, then 32 ones: 2^33 - 2.
  const uint8_t bytes[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
  Bits r{bytes, sizeof bytes};
  EXPECT_EQ(r.ue(), (uint64_t{1} << 33) - 2);
  EXPECT_FALSE(r.overrun);
}

}  // namespace
}  // namespace qvl
