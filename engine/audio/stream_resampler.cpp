#include "audio/stream_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "foundation/cpu_features.h"

namespace qvl::audio {
namespace {

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int i = 2; i <= 98; i += 2) {
    const double r = x / i;
    term *= r * r;
    sum += term;
    if (term < sum * 1e-15) break;
  }
  return sum;
}

constexpr double kBeta = 9.0;

}  // namespace

StreamResampler::StreamResampler(int32_t inRate, int32_t outRate, double cutoff, int32_t kernelTaps) {
  const int64_t in = std::max<int64_t>(inRate, 1);
  const int64_t out = std::max<int64_t>(outRate, 1);
  const int64_t g = std::gcd(in, out);
  up = in / g;
  down = out / g;
  phases = std::min<int64_t>(down, 1024);

  double x = std::min(static_cast<double>(out) * cutoff / static_cast<double>(in), 1.0);
  if (!(x >= 0.01)) x = 0.01;  // also catches NaN
  half = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::max(kernelTaps, 1) / x * 0.5)));
  taps = 2 * half;

  const double i0Beta = besselI0(kBeta);
  table.resize(static_cast<size_t>(phases * taps));
  std::vector<double> row(static_cast<size_t>(taps));
  for (int64_t p = 0; p < phases; ++p) {
    const double f = static_cast<double>(p) / static_cast<double>(phases);
    double sum = 0.0;
    for (int64_t j = 0; j < taps; ++j) {
      const double t = static_cast<double>(j + 1 - half) - f;
      const double xt = x * t;
      const double sinc = std::fabs(xt) < 1e-12 ? 1.0 : std::sin(M_PI * xt) / (M_PI * xt);
      const double u = t / static_cast<double>(half);
      const double window = std::fabs(u) >= 1.0 ? 0.0 : besselI0(kBeta * std::sqrt(1.0 - u * u)) / i0Beta;
      row[static_cast<size_t>(j)] = sinc * window;
      sum += sinc * window;
    }
    float* dst = table.data() + p * taps;
    for (int64_t j = 0; j < taps; ++j)
      dst[j] = static_cast<float>(static_cast<float>(row[static_cast<size_t>(j)]) / sum);
  }

  origin = 1 - half;
  input.pushSilence(static_cast<size_t>(half - 1));
  lastNonZero = origin - 1;
  scanned = origin;
}

namespace {

using V4 = float __attribute__((vector_size(16)));

// Sixteen partial sums, one per tap index modulo 16, kept in vectors of `V`; then the taps left
// after whole sixteens, four at a time into the first four sums; then the sums reduced in a fixed
// tree and the last taps added one by one. Every vector width adds the same numbers in the same
// order, so the output does not depend on the processor. `Outputs` dot products of one kernel
// row over samples `stride` apart run side by side: their sums do not wait on one another, and
// each is added exactly as when made alone.
template <typename V, int Outputs>
[[gnu::always_inline]] inline void dotsWith(const float* c, const float* s, int64_t stride, int64_t taps, float* out) {
  constexpr size_t kLanes = sizeof(V) / sizeof(float), kVectors = 16 / kLanes;
  V acc[Outputs][kVectors] = {};
  int64_t j = 0;
  for (; j + 16 <= taps; j += 16)
    for (size_t v = 0; v < kVectors; ++v) {
      V cv;
      std::memcpy(&cv, c + j + v * kLanes, sizeof cv);
      for (int m = 0; m < Outputs; ++m) {
        V sv;
        std::memcpy(&sv, s + m * stride + j + v * kLanes, sizeof sv);
        acc[m][v] += cv * sv;
      }
    }
  for (int m = 0; m < Outputs; ++m) {
    const float* sm = s + m * stride;
    V4 a[4];
    std::memcpy(a, acc[m], sizeof a);
    int64_t k = j;
    for (; k + 4 <= taps; k += 4) {
      V4 cv, sv;
      std::memcpy(&cv, c + k, sizeof cv);
      std::memcpy(&sv, sm + k, sizeof sv);
      a[0] += cv * sv;
    }
    const V4 t = (a[0] + a[1]) + (a[2] + a[3]);
    float sum = (t[0] + t[1]) + (t[2] + t[3]);
    for (; k < taps; ++k) sum += c[k] * sm[k];
    out[m] = sum;
  }
}

template <typename V>
[[gnu::always_inline]] inline float dotWith(const float* c, const float* s, int64_t taps) {
  float sum;
  dotsWith<V, 1>(c, s, 0, taps, &sum);
  return sum;
}

using V8 = float __attribute__((vector_size(32)));
using V16 = float __attribute__((vector_size(64)));

float dotV4(const float* c, const float* s, int64_t taps) { return dotWith<V4>(c, s, taps); }
[[gnu::target("avx")]] float dotAvx(const float* c, const float* s, int64_t taps) { return dotWith<V8>(c, s, taps); }
[[gnu::target("avx512f")]] float dotAvx512(const float* c, const float* s, int64_t taps) {
  return dotWith<V16>(c, s, taps);
}

void fourDotsV4(const float* c, const float* s, int64_t stride, int64_t taps, float* out) {
  dotsWith<V4, 4>(c, s, stride, taps, out);
}
[[gnu::target("avx")]] void fourDotsAvx(const float* c, const float* s, int64_t stride, int64_t taps, float* out) {
  dotsWith<V8, 4>(c, s, stride, taps, out);
}
[[gnu::target("avx512f")]] void fourDotsAvx512(const float* c, const float* s, int64_t stride, int64_t taps,
                                               float* out) {
  dotsWith<V16, 4>(c, s, stride, taps, out);
}

using DotProduct = float (*)(const float*, const float*, int64_t);
using FourDotProducts = void (*)(const float*, const float*, int64_t, int64_t, float*);

DotProduct widestDot() { return cpuHasAvx512() ? dotAvx512 : cpuHasAvx() ? dotAvx : dotV4; }
FourDotProducts widestFourDots() { return cpuHasAvx512() ? fourDotsAvx512 : cpuHasAvx() ? fourDotsAvx : fourDotsV4; }

}  // namespace

float StreamResampler::dot(const float* c, const float* s) const { return widestDot()(c, s, taps); }

void StreamResampler::produce(SampleQueue& out, bool final) {
  const int64_t base = this->base();
  const float* samples = input.data();
  const int64_t avail = base + static_cast<int64_t>(input.size());
  for (int64_t i = avail - 1; i >= scanned; --i) {
    if (samples[i - base] != 0.0f) {
      lastNonZero = i;
      break;
    }
  }
  scanned = avail;

  const DotProduct product = widestDot();
  const int64_t wholeStep = up / down;
  const int64_t remStep = up % down;
  // A whole-number ratio keeps every output on one kernel row, wholeStep input samples after the
  // one before: four outputs at a time while all four have input and some sound.
  if (remStep == 0) {
    const FourDotProducts four = widestFourDots();
    const float* row = table.data() + nextRem * phases / down * taps;
    while (true) {
      const int64_t fourth = nextPos + 3 * wholeStep;
      const int64_t first = nextPos - half + 1;
      if ((final && fourth >= endMark) || fourth + half >= avail || fourth - half + 1 > lastNonZero) break;
      float values[4];
      four(row, samples + (first - base), wholeStep, taps, values);
      for (float v : values) out.push(v);
      produced += 4;
      nextPos += 4 * wholeStep;
    }
  }
  while (!(final && nextPos >= endMark) && nextPos + half < avail) {
    const int64_t first = nextPos - half + 1;
    if (first > lastNonZero) {
      out.push(0.0f);  // what the dot product of an all-zero window gives, bit for bit
    } else {
      const int64_t p = nextRem * phases / down;
      out.push(product(table.data() + p * taps, samples + (first - base), taps));
    }
    ++produced;
    nextPos += wholeStep;
    nextRem += remStep;
    if (nextRem >= down) {
      nextRem -= down;
      ++nextPos;
    }
  }
  // Input no future output can reach.
  const int64_t firstNeeded = nextPos - half + 1;
  if (firstNeeded > base) input.drop(static_cast<size_t>(firstNeeded - base));
}

int64_t StreamResampler::pushSilence(int64_t count, SampleQueue& out) {
  // A kernel's length of zeros carries every earlier sample out of reach of the next output.
  const int64_t lead = std::clamp<int64_t>(count, 0, taps);
  input.pushSilence(static_cast<size_t>(lead));
  produce(out);
  if (count == lead) return 0;
  // Every output whose kernel ends before the end of the zeros is +0, as produce() makes it.
  const int64_t end = base() + static_cast<int64_t>(input.size()) + (count - lead);
  const __int128 at = static_cast<__int128>(nextPos) * down + nextRem;
  const __int128 limit = static_cast<__int128>(end - half) * down;
  const int64_t zeros = at < limit ? static_cast<int64_t>((limit - at + up - 1) / up) : 0;
  const __int128 next = at + static_cast<__int128>(zeros) * up;
  nextPos = static_cast<int64_t>(next / down);
  nextRem = static_cast<int64_t>(next % down);
  produced += zeros;
  // Keep only the zeros a later output still reaches.
  const int64_t queuedEnd = base() + static_cast<int64_t>(input.size());
  const int64_t keepFrom = std::min(nextPos - half + 1, end);
  if (keepFrom <= queuedEnd) {
    input.drop(static_cast<size_t>(std::max<int64_t>(keepFrom - base(), 0)));
    input.pushSilence(static_cast<size_t>(end - queuedEnd));
  } else {
    input.restartAt(keepFrom - origin);
    input.pushSilence(static_cast<size_t>(end - keepFrom));
  }
  scanned = end;
  return zeros;
}

void StreamResampler::finish(SampleQueue& out) {
  if (flushed) return;
  endMark = base() + static_cast<int64_t>(input.size());
  flushed = true;
  input.pushSilence(static_cast<size_t>(half + 2));
  produce(out, true);
}

}  // namespace qvl::audio
