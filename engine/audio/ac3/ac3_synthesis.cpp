// Inverse transform, window and overlap-add of one block of one channel.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "audio/ac3/ac3_decoder.h"

namespace qvl::audio::detail {
namespace {

// Bit-reversed order of 0..127 (7 bits); the 64-point order is the 128-point one halved.
struct BitReverse {
  uint8_t of[128];
  constexpr BitReverse() : of() {
    for (int i = 0; i < 128; ++i) {
      int r = 0;
      // Bit b of i moves to bit 6 - b, so 1 becomes 64 and 3 becomes 96.
      for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
      of[i] = static_cast<uint8_t>(r);
    }
  }
};
constexpr BitReverse kReverse;

// Unnormalised inverse complex DFT of n = 128 or 64 points, in place: radix-2 on bit-reversed
// input, with the twiddles e^{+j2πk/128} of the decoder.
void inverseFft(double* re, double* im, int n, const double* twCos, const double* twSin) {
  const int shift = n == 128 ? 0 : 1;
  for (int i = 0; i < n; ++i) {
    // With n = 64 the reversed index has a clear lowest bit, so the shift loses nothing: 1 gives
    // 64, then 32, its 6-bit reversal.
    const int j = kReverse.of[i] >> shift;
    // Reversal is its own inverse, so swapping without this test would undo each exchange when i
    // reaches the partner.
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int len = 2; len <= n; len <<= 1) {
    const int half = len >> 1;
    // The tables divide the circle into 128 steps whatever n is: at len = 8, j = 3 reads entry 48.
    const int step = 128 / len;
    for (int i = 0; i < n; i += len) {
      for (int j = 0; j < half; ++j) {
        const double wRe = twCos[j * step], wIm = twSin[j * step];
        const double vRe = re[i + j + half] * wRe - im[i + j + half] * wIm;
        const double vIm = re[i + j + half] * wIm + im[i + j + half] * wRe;
        // The differences come first because they need the old values that the sums then
        // overwrite.
        re[i + j + half] = re[i + j] - vRe;
        im[i + j + half] = im[i + j] - vIm;
        re[i + j] += vRe;
        im[i + j] += vIm;
      }
    }
  }
}

}  // namespace

// Folds 256 coefficients into 128 complex points, pairing the odd ones from the top with the even
// ones from the bottom (k = 0 takes X[255] and X[0]), and rotates by the same tables before and
// after inverseFft. Writes 512 windowed samples.
void Ac3Decoder::imdct512(const double* X, double* x) const {
  double re[128], im[128];
  for (int k = 0; k < 128; ++k) {
    const double a = X[255 - 2 * k], b = X[2 * k];
    re[k] = a * preCos512[k] - b * preSin512[k];
    im[k] = b * preCos512[k] + a * preSin512[k];
  }
  inverseFft(re, im, 128, fftCos, fftSin);
  double yr[128], yi[128];
  for (int n = 0; n < 128; ++n) {
    yr[n] = re[n] * preCos512[n] - im[n] * preSin512[n];
    yi[n] = re[n] * preSin512[n] + im[n] * preCos512[n];
  }
  const float* w = window;
  for (int n = 0; n < 64; ++n) {
    x[2 * n] = -yi[64 + n] * w[2 * n];
    x[2 * n + 1] = yr[63 - n] * w[2 * n + 1];
    x[128 + 2 * n] = -yr[n] * w[128 + 2 * n];
    x[128 + 2 * n + 1] = yi[127 - n] * w[128 + 2 * n + 1];
    // From here sample i takes w[511 - i], so 256 window entries serve 512 samples: 256 uses
    // w[255], 511 uses w[0].
    x[256 + 2 * n] = -yr[64 + n] * w[255 - 2 * n];
    x[256 + 2 * n + 1] = yi[63 - n] * w[254 - 2 * n];
    x[384 + 2 * n] = yi[n] * w[127 - 2 * n];
    x[384 + 2 * n + 1] = -yr[127 - n] * w[126 - 2 * n];
  }
}

// The two transforms are interleaved in X, t = 0 on even indices and t = 1 on odd ones. The first
// fills x[0..255] and the second x[256..511], under the same window as imdct512, so synthesize
// overlaps either kind alike.
void Ac3Decoder::imdct256Pair(const double* X, double* x) const {
  double yr[2][64], yi[2][64];
  for (int t = 0; t < 2; ++t) {
    double re[64], im[64];
    for (int k = 0; k < 64; ++k) {
      const double a = X[2 * (127 - 2 * k) + t], b = X[2 * (2 * k) + t];
      re[k] = a * preCos256[k] - b * preSin256[k];
      im[k] = b * preCos256[k] + a * preSin256[k];
    }
    inverseFft(re, im, 64, fftCos, fftSin);
    for (int n = 0; n < 64; ++n) {
      yr[t][n] = re[n] * preCos256[n] - im[n] * preSin256[n];
      yi[t][n] = re[n] * preSin256[n] + im[n] * preCos256[n];
    }
  }
  const float* w = window;
  for (int n = 0; n < 64; ++n) {
    x[2 * n] = -yi[0][n] * w[2 * n];
    x[2 * n + 1] = yr[0][63 - n] * w[2 * n + 1];
    x[128 + 2 * n] = -yr[0][n] * w[128 + 2 * n];
    x[128 + 2 * n + 1] = yi[0][63 - n] * w[128 + 2 * n + 1];
    x[256 + 2 * n] = -yr[1][n] * w[255 - 2 * n];
    x[256 + 2 * n + 1] = yi[1][63 - n] * w[254 - 2 * n];
    x[384 + 2 * n] = yi[1][n] * w[127 - 2 * n];
    x[384 + 2 * n + 1] = -yr[1][63 - n] * w[126 - 2 * n];
  }
}

// Must run once per block and channel, in stream order, because delay[ch] carries the second half
// of one block into the next call.
void Ac3Decoder::synthesize(const double* coeffs, int ch, bool shortBlocks, float* out) {
  double x[512];
  if (shortBlocks)
    imdct256Pair(coeffs, x);
  else
    imdct512(coeffs, x);
  float* line = delay[ch];
  for (int n = 0; n < 256; ++n) {
    out[n] = static_cast<float>(std::clamp(2.0 * (line[n] + x[n]), -1.0, 1.0));
    // Replaced only after out[n] has used the old value, and kept undoubled and unclamped.
    line[n] = static_cast<float>(x[256 + n]);
  }
}

}  // namespace qvl::audio::detail
