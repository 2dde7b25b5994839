// Adaptive hybrid transform: one row's mantissas for all six blocks of a frame, read at once as
// vector indices or gain-adaptive scalars and turned into block values by a six-point DCT-II.
#include <cmath>
#include <numbers>

#include "audio/ac3/ac3_decoder.h"
#include "audio/ac3/ac3_tables.h"

namespace qvl::audio::detail {
namespace {

// Inverse DCT-II across the six blocks: x[blk] = Σ_m basis[blk][m] · c[m].
struct AhtBasis {
  double v[6][6];
  AhtBasis() {
    for (int blk = 0; blk < 6; ++blk)
      for (int m = 0; m < 6; ++m)
        v[blk][m] = m == 0 ? 1.0 : std::numbers::sqrt2 * std::cos(std::numbers::pi * m * (2 * blk + 1) / 12.0);
  }
};
const AhtBasis kAhtBasis;

int signExtend(uint32_t value, int bits) { return static_cast<int>(value << (32 - bits)) >> (32 - bits); }

// One scalar mantissa of pointer `hebap` (8..19) at gain index `gain` (0, 1, 2 for gains 1, 2, 4).
// At gains 2 and 4 the most negative short codeword announces a large mantissa that follows.
double readScalar(Bits& bits, int hebap, int gain) {
  const int t = ac3::kMantBits[hebap];
  const int width = t - gain;
  const int v = signExtend(bits.get(width), width);
  if (gain > 0 && v == -(1 << (width - 1))) {
    const int largeWidth = gain + t - 2;
    const double w = signExtend(bits.get(largeWidth), largeWidth) * ac3::kPow2Minus[largeWidth - 1];
    const double a = ac3::kGaqRemap24A[hebap - 8][gain - 1] * 0x1p-15;
    const double b = w >= 0.0 ? ac3::kPow2Minus[gain] : ac3::kGaqRemap24B[hebap - 8][gain - 1] * 0x1p-15;
    return a * w + w + b;
  }
  const double w = v * ac3::kPow2Minus[t - 1];
  return gain == 0 ? w * (1.0 + ac3::kGaqRemap1[hebap - 8] * 0x1p-15) : w;
}

}  // namespace

bool Ac3Decoder::readAht(Bits& bits, int row, int start, int end, const int* hebap) {
  const int gaqmod = static_cast<int>(bits.get(2));
  const int gaqEnd = gaqmod < 2 ? 12 : 17;  // gains are sent for 7 < hebap < gaqEnd
  int gaqBins = 0;
  for (int bin = start; bin < end; ++bin) gaqBins += hebap[bin] > 7 && hebap[bin] < gaqEnd ? 1 : 0;

  uint8_t gains[258];  // gain index per gain-coded bin, in bin order; three per 5-bit word at most 258
  int gainCount = 0;
  if (gaqmod == 1 || gaqmod == 2) {
    for (; gainCount < gaqBins; ++gainCount) gains[gainCount] = static_cast<uint8_t>(bits.get(1) * gaqmod);
  } else if (gaqmod == 3) {
    for (int word = 0; word < (gaqBins + 2) / 3; ++word) {
      const int code = static_cast<int>(bits.get(5));
      if (code > 26) return false;  // three gains of three values: 27 words, no more
      gains[gainCount++] = static_cast<uint8_t>(code / 9);
      gains[gainCount++] = static_cast<uint8_t>(code % 9 / 3);
      gains[gainCount++] = static_cast<uint8_t>(code % 3);
    }
  }

  int nextGain = 0;
  for (int bin = start; bin < end; ++bin) {
    const int h = hebap[bin];
    double c[6];
    if (h == 0) {
      for (double& v : c) v = nextRandom() * 0x1p-24 - 0.5;
    } else if (h < 8) {
      const int16_t* vector = ac3::kVq[h][bits.get(ac3::kVqBits[h])];
      for (int m = 0; m < 6; ++m) c[m] = vector[m] * 0x1p-15;
    } else {
      int gain = 0;
      if (h < gaqEnd && nextGain < gainCount) gain = gains[nextGain++];
      for (double& v : c) v = readScalar(bits, h, gain);
    }
    double* out = ahtCoefficients[row][bin];
    for (int blk = 0; blk < 6; ++blk) {
      const double* basis = kAhtBasis.v[blk];
      out[blk] =
          basis[0] * c[0] + basis[1] * c[1] + basis[2] * c[2] + basis[3] * c[3] + basis[4] * c[4] + basis[5] * c[5];
    }
  }
  return true;
}

}  // namespace qvl::audio::detail
