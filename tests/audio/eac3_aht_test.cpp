// E-AC-3 adaptive hybrid transform, gain-adaptive quantisation and spectral-extension attenuation,
// checked on frames built bit by bit against values computed here from the coded symbols.
#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "audio/ac3/ac3_decoder.h"
#include "audio/ac3/ac3_tables.h"
#include "support/eac3_aht_writer.h"

namespace qvl::audio::detail {
namespace {

using Coeffs = double[6][256];
using Planes = std::vector<std::vector<float>>;

// The decoder's pseudo-random generator from its documented seed and recurrence, as the values of
// hebap-0 bins use it: uniform in [-0.5, 0.5).
struct Generator {
  uint32_t state = 0x01234567u;
  double next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0 - 0.5;
  }
};

// The six block values of one coded bin before the exponent's scale.
void expectedBlockValues(const test::AhtBin& b, Generator& gen, double (&x)[6]) {
  double c[6];
  const int t = ac3::kMantBits[b.hebap];
  const double gk = 1 << b.gain;  // gain 1, 2 or 4
  for (int k = 0; k < 6; ++k) {
    if (b.hebap == 0) {
      c[k] = gen.next();
    } else if (b.hebap < 8) {
      c[k] = ac3::kVq[b.hebap][b.index][k] / 32768.0;
    } else if (b.large[k]) {
      // Large mantissa: a fraction of gain + t - 2 bits remapped into the range beyond 1/gk.
      const double fraction = b.code[k] / std::pow(2.0, b.gain + t - 3);
      const double a = ac3::kGaqRemap24A[b.hebap - 8][b.gain - 1] / 32768.0;
      const double offset = fraction >= 0 ? 1.0 / gk : ac3::kGaqRemap24B[b.hebap - 8][b.gain - 1] / 32768.0;
      c[k] = fraction + a * fraction + offset;
    } else if (b.gain > 0) {
      c[k] = b.code[k] / std::pow(2.0, t - b.gain - 1) / gk;  // the amplified quantiser, scaled back
    } else {
      const double fraction = b.code[k] / std::pow(2.0, t - 1);
      c[k] = fraction + ac3::kGaqRemap1[b.hebap - 8] / 32768.0 * fraction;
    }
  }
  for (int blk = 0; blk < 6; ++blk) {
    x[blk] = c[0];
    for (int m = 1; m < 6; ++m) x[blk] += std::sqrt(2.0) * c[m] * std::cos(std::numbers::pi * (2 * blk + 1) * m / 12.0);
  }
}

// The frame's coefficients block by block through the decoder's own frame start and block steps.
struct DecodedFrame {
  bool started = false;
  int blocksDecoded = 0;
  size_t bitsAfterBlock0 = 0, bitsAtEnd = 0;
  bool overrun = false;
  std::vector<std::vector<std::vector<double>>> coeffs;  // [blk][row][bin]
};

DecodedFrame decodeBlocks(const std::vector<uint8_t>& frame, Ac3Decoder& dec) {
  DecodedFrame out;
  Bits bits{frame.data(), frame.size(), 16};
  out.started = dec.startEac3Frame(bits);
  if (!out.started) return out;
  for (int blk = 0; blk < dec.numBlocks; ++blk) {
    Coeffs c;
    if (!dec.block(bits, blk, c)) break;
    ++out.blocksDecoded;
    if (blk == 0) out.bitsAfterBlock0 = bits.pos;
    out.coeffs.emplace_back();
    for (auto& row : c) out.coeffs.back().emplace_back(std::begin(row), std::end(row));
  }
  out.bitsAtEnd = bits.pos;
  out.overrun = bits.overrun;
  return out;
}

Planes decodePackets(const std::vector<std::vector<uint8_t>>& packets, Ac3Decoder& dec) {
  Planes planes;
  for (const auto& p : packets) EXPECT_TRUE(dec.decode(p.data(), p.size(), planes));
  return planes;
}

TEST(Eac3Aht, RowsDecodeToTheirCodedValuesInAllSixBlocks) {
  struct Case {
    const char* what;
    test::AhtFrameSpec spec;
  } cases[] = {
      {"1/0 gain 1 only", {1, false, {{30, 0}}, 22, 0, 11}},
      {"2/0 one-bit gains 2 and 4", {2, false, {{40, 1}, {40, 2}}, 28, 5, 12}},
      {"3/2 + LFE, five-value gain words", {7, true, {{10, 3}, {12, 3}, {14, 2}, {8, 1}, {6, 0}}, 26, 9, 13}},
      {"2/0 fine quantisers", {2, false, {{12, 3}, {8, 2}}, 45, 12, 14}},
      {"1/0 all values noise (no SNR offset)", {1, false, {{20, 3}}, 0, 0, 15}},
      {"2/0 coupled from sub-band 3", {2, false, {{0, 2}, {0, 1}}, 27, 6, 16}},
      {"3/1 + LFE coupled from sub-band 0", {5, true, {{0, 0}, {0, 3}, {0, 1}, {0, 2}}, 24, 3, 17}},
  };
  cases[5].spec.cplbegf = 3;
  cases[5].spec.cplendf = 12;
  cases[5].spec.cplGaqmod = 3;
  cases[5].spec.cplfleak = 2;
  cases[5].spec.cplsleak = 5;
  cases[6].spec.cplbegf = 0;
  cases[6].spec.cplendf = 8;
  cases[6].spec.cplGaqmod = 2;
  std::set<int> hebaps, gains, largeGains;
  for (const auto& c : cases) {
    const test::AhtFrame built = test::writeAhtFrame(c.spec);
    ASSERT_FALSE(built.bytes.empty()) << c.what;
    Ac3Decoder dec(6);
    const DecodedFrame got = decodeBlocks(built.bytes, dec);
    ASSERT_TRUE(got.started) << c.what;
    ASSERT_EQ(got.blocksDecoded, 6) << c.what;
    EXPECT_FALSE(got.overrun) << c.what;
    // Blocks 1 to 5 carry no mantissas: after block 0 only their few side-information bits.
    EXPECT_EQ(got.bitsAtEnd, built.payloadBits) << c.what;

    // Values per row in the decoder's reading order: each channel, the coupling channel right
    // after the first channel, the LFE last (the order in which noise values are drawn).
    Generator gen;
    auto valuesOf = [&](const test::AhtRow& row) {
      std::vector<std::array<double, 6>> v(256);
      for (int bin = row.start; bin < row.end; ++bin) {
        const test::AhtBin& b = row.bins[bin];
        hebaps.insert(b.hebap);
        if (b.hebap >= 8) gains.insert(b.gain);
        for (bool large : b.large)
          if (large) largeGains.insert(b.gain);
        double x[6];
        expectedBlockValues(b, gen, x);
        for (int blk = 0; blk < 6; ++blk) v[bin][blk] = x[blk] * std::pow(2.0, -row.exps[bin]);
      }
      return v;
    };
    std::vector<std::vector<std::array<double, 6>>> rows;
    std::vector<std::array<double, 6>> coupled;
    for (size_t r = 0; r < built.rows.size(); ++r) {
      rows.push_back(valuesOf(built.rows[r]));
      if (r == 0 && built.cpl.end > 0) coupled = valuesOf(built.cpl);
    }
    for (size_t r = 0; r < built.rows.size(); ++r) {
      const bool isCoupled = built.cpl.end > 0 && r < c.spec.channels.size();
      for (int bin = 0; bin < 256; ++bin) {
        for (int blk = 0; blk < 6; ++blk) {
          double want = 0.0;
          if (bin < built.rows[r].end)
            want = rows[r][bin][blk];
          else if (isCoupled && bin >= built.cpl.start && bin < built.cpl.end)
            want = 4.0 * coupled[bin][blk];
          ASSERT_NEAR(got.coeffs[blk][r][bin], want, 1e-12)
              << c.what << ": row " << r << " bin " << bin << " block " << blk;
        }
      }
    }
  }
  EXPECT_EQ(hebaps.size(), 20u) << "every pointer 0..19 should occur";
  EXPECT_EQ(gains, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(largeGains, (std::set<int>{1, 2}));
}

// Gain words hold three gains of three values each: 0..26. The words 27..31 would ask for a fourth
// gain that has no remapping constants; the frame is refused before any value is read.
TEST(Eac3Aht, GainWordAboveTheRangeFailsTheFrameAndNothingElse) {
  test::AhtFrameSpec good{2, false, {{30, 3}, {30, 3}}, 30, 4, 21};
  const auto next = test::writeAhtFrame(good).bytes;
  for (int word : {27, 31}) {
    test::AhtFrameSpec bad = good;
    bad.gainWord = word;
    const auto frame = test::writeAhtFrame(bad).bytes;
    Ac3Decoder probe(2);
    EXPECT_EQ(decodeBlocks(frame, probe).blocksDecoded, 0) << word;

    Ac3Decoder dec(2), fresh(2);
    const Planes got = decodePackets({frame, next}, dec);
    const Planes want = decodePackets({next}, fresh);
    ASSERT_EQ(got[0].size(), 3072u);
    for (const auto& plane : got)
      for (size_t n = 0; n < 1536; ++n) ASSERT_EQ(plane[n], 0.0f) << word;
    for (size_t ch = 0; ch < 2; ++ch)
      EXPECT_TRUE(std::equal(want[ch].begin(), want[ch].end(), got[ch].begin() + 1536)) << word;
  }
}

TEST(Eac3Aht, FailingBlockLeavesTheEarlierBlocksStanding) {
  test::AhtFrameSpec spec{2, false, {{30, 2}, {30, 3}}, 30, 4, 31};
  const auto whole = test::writeAhtFrame(spec).bytes;
  spec.failingBlock = 3;
  const auto failing = test::writeAhtFrame(spec).bytes;
  Ac3Decoder a(2), b(2);
  const Planes want = decodePackets({whole}, a);
  const Planes got = decodePackets({failing}, b);
  ASSERT_EQ(got[0].size(), 1536u);
  for (size_t ch = 0; ch < 2; ++ch) {
    double energy = 0.0;
    for (size_t n = 0; n < 768; ++n) {
      ASSERT_EQ(got[ch][n], want[ch][n]) << ch << " " << n;
      energy += got[ch][n] * got[ch][n];
    }
    EXPECT_GT(energy, 0.0);
    for (size_t n = 768; n < 1536; ++n) ASSERT_EQ(got[ch][n], 0.0f) << ch << " " << n;
  }
}

// Copy region bins 25..48, extension 49..84 in three bands of 12: the third band's copy wraps, so
// the notch sits around bins 49 and 73. The blend puts no noise in, so the attenuated spectrum is
// the plain one times the notch.
TEST(Eac3Aht, SpectralExtensionAttenuationNotchesEachBorder) {
  for (int code : {0, 6, 14, 31}) {
    test::AhtFrameSpec plain{2, false, {{0, 0, true}, {0, 0, true}}, 30, 4, 41};
    plain.spx = true;
    test::AhtFrameSpec attenuated = plain;
    attenuated.channels[0].spxattencod = code;
    Ac3Decoder a(2), b(2);
    const DecodedFrame want = decodeBlocks(test::writeAhtFrame(plain).bytes, a);
    const DecodedFrame got = decodeBlocks(test::writeAhtFrame(attenuated).bytes, b);
    ASSERT_EQ(want.blocksDecoded, 6);
    ASSERT_EQ(got.blocksDecoded, 6);
    for (int blk = 0; blk < 6; ++blk) {
      for (int bin = 0; bin < 256; ++bin) {
        double factor = 1.0;
        for (int border : {49, 73}) {
          const int distance = std::abs(bin - border);
          if (distance <= 2) factor = std::pow(2.0, -(code + 1) * (3 - distance) / 15.0);
        }
        const double w0 = want.coeffs[blk][0][bin], w1 = want.coeffs[blk][1][bin];
        EXPECT_NEAR(got.coeffs[blk][0][bin], w0 * factor, 1e-7 * std::abs(w0)) << code << " bin " << bin;
        EXPECT_EQ(got.coeffs[blk][1][bin], w1) << code << " bin " << bin;
      }
    }
    // The extension is really there, with signal in the notched bins.
    EXPECT_NE(want.coeffs[0][0][73], 0.0);
    EXPECT_NE(want.coeffs[0][0][80], 0.0);
  }
}

// Each codebook against the two checksums published with it (sum of the values; sum of the 16-bit
// words times their 1-based position, modulo 2^32).
TEST(Eac3AhtTables, CodebooksMatchTheirPublishedChecksums) {
  struct Case {
    int hebap;
    int vectors;
    int64_t sum;
    uint32_t weighted;
  } cases[] = {
      {1, 4, 3393, 11747069u},       {2, 8, -3230, 38888692u},       {3, 16, 7998, 174505124u},
      {4, 32, -26584, 616291495u},   {5, 128, -147342, 1056581474u}, {6, 256, 383917, 320407692u},
      {7, 512, 380749, 1564532889u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(1 << ac3::kVqBits[c.hebap], c.vectors);
    int64_t sum = 0;
    uint32_t weighted = 0, position = 0;
    for (int i = 0; i < c.vectors; ++i)
      for (int k = 0; k < 6; ++k) {
        const int16_t v = ac3::kVq[c.hebap][i][k];
        sum += v;
        weighted += static_cast<uint16_t>(v) * ++position;
      }
    EXPECT_EQ(sum, c.sum) << "hebap " << c.hebap;
    EXPECT_EQ(weighted, c.weighted) << "hebap " << c.hebap;
  }
}

// The remapping constants against the quantiser characteristics they stand for, within half of
// their own last bit (2^-15): at gain 1, 2^m - 1 levels in steps of 2/(2^m - 1); large mantissas
// at gain 2 (m - 1 bits) from 1/2 up in steps of 1/(2^(m-1) - 1), at gain 4 (m bits) from 1/4 up
// in steps of 3/(2^(m+1) - 2), mirrored for negative codes.
TEST(Eac3AhtTables, RemappingReproducesTheQuantiserCharacteristics) {
  const double lsb = 1.0 / 32768.0;
  for (int hebap = 8; hebap < 20; ++hebap) {
    const int m = ac3::kMantBits[hebap];
    const double a1 = ac3::kGaqRemap1[hebap - 8] * lsb;
    const int levelsHalf = (1 << (m - 1)) - 1;
    for (int v = -levelsHalf; v <= levelsHalf; ++v) {
      const double x = v / std::pow(2.0, m - 1);
      ASSERT_NEAR(x + a1 * x, 2.0 * v / ((1 << m) - 1), lsb / 2) << "gain 1 hebap " << hebap << " code " << v;
    }
    if (hebap > 16) continue;
    struct Gain {
      int column, bits;
      double deadZone, step;
    } gainsOf[] = {{0, m - 1, 0.5, 1.0 / ((1 << (m - 1)) - 1)}, {1, m, 0.25, 3.0 / ((1 << (m + 1)) - 2)}};
    for (const auto& g : gainsOf) {
      const double positives = std::pow(2.0, g.bits - 1);  // codes 0 .. positives - 1 map upwards
      const double a = g.step * positives - 1.0;           // x = j / positives -> deadZone + j · step
      const double bNegative = g.step - g.deadZone;        // x = -j / positives -> -(deadZone + (j-1) · step)
      EXPECT_NEAR(ac3::kGaqRemap24A[hebap - 8][g.column] * lsb, a, lsb / 2) << "hebap " << hebap;
      EXPECT_NEAR(ac3::kGaqRemap24B[hebap - 8][g.column] * lsb, bNegative, lsb / 2) << "hebap " << hebap;
    }
  }
}

TEST(Eac3AhtTables, AttenuationAndPointerTables) {
  for (int code = 0; code < 32; ++code)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(ac3::kSpxAttenTab[code][k], std::pow(2.0, -(code + 1) * (k + 1) / 15.0), 1e-7);
  // High-efficiency pointers rise from 0 to 19; the first eight addresses map to themselves.
  for (int address = 0; address < 64; ++address) {
    EXPECT_LE(ac3::kHebapTab[address], 19);
    if (address < 8) EXPECT_EQ(ac3::kHebapTab[address], address);
    if (address > 0) EXPECT_GE(ac3::kHebapTab[address], ac3::kHebapTab[address - 1]);
  }
  EXPECT_EQ(ac3::kHebapTab[63], 19);
}

}  // namespace
}  // namespace qvl::audio::detail
