#include "audio/stream_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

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

float StreamResampler::dot(const float* c, const float* s) const {
  // Four independent vector accumulators: the compiler may not reorder a float sum itself.
  typedef float v4 __attribute__((vector_size(16)));
  v4 a0{}, a1{}, a2{}, a3{};
  int64_t j = 0;
  for (; j + 16 <= taps; j += 16) {
    v4 c0, c1, c2, c3, s0, s1, s2, s3;
    std::memcpy(&c0, c + j, 16);
    std::memcpy(&c1, c + j + 4, 16);
    std::memcpy(&c2, c + j + 8, 16);
    std::memcpy(&c3, c + j + 12, 16);
    std::memcpy(&s0, s + j, 16);
    std::memcpy(&s1, s + j + 4, 16);
    std::memcpy(&s2, s + j + 8, 16);
    std::memcpy(&s3, s + j + 12, 16);
    a0 += c0 * s0;
    a1 += c1 * s1;
    a2 += c2 * s2;
    a3 += c3 * s3;
  }
  for (; j + 4 <= taps; j += 4) {
    v4 cv, sv;
    std::memcpy(&cv, c + j, 16);
    std::memcpy(&sv, s + j, 16);
    a0 += cv * sv;
  }
  const v4 a = (a0 + a1) + (a2 + a3);
  float sum = (a[0] + a[1]) + (a[2] + a[3]);
  for (; j < taps; ++j) sum += c[j] * s[j];
  return sum;
}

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

  const int64_t wholeStep = up / down;
  const int64_t remStep = up % down;
  while (!(final && nextPos >= endMark) && nextPos + half < avail) {
    const int64_t first = nextPos - half + 1;
    if (first > lastNonZero) {
      out.push(0.0f);  // what the dot product of an all-zero window gives, bit for bit
    } else {
      const int64_t p = nextRem * phases / down;
      out.push(dot(table.data() + p * taps, samples + (first - base)));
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

void StreamResampler::finish(SampleQueue& out) {
  if (flushed) return;
  endMark = base() + static_cast<int64_t>(input.size());
  flushed = true;
  input.pushSilence(static_cast<size_t>(half + 2));
  produce(out, true);
}

}  // namespace qvl::audio
