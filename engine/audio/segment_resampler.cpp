#include "audio/segment_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "foundation/cpu_features.h"

namespace qvl::audio {
namespace {

constexpr double kTableSteps = 1024.0;  // kernel entries per input sample of distance
// Bounds the kernel (32 MB) whatever cutoff a caller passes; real kernels are about 110 wide.
constexpr double kMaxHalfWidth = 4096.0;
// Per-phase weights are kept when they take at most this many values (8 MB).
constexpr int64_t kMaxCachedWeights = 1 << 20;

struct Kernel {
  double e = 0.0;  // cutoff relative to the input Nyquist frequency
  double F = 0.0;  // half-width in input samples
};

bool validRates(const SegmentResampleSpec& spec) { return spec.inRate >= 1 && spec.outRate >= 1; }

Kernel kernelOf(const SegmentResampleSpec& spec) {
  const double c = spec.cutoffHz > 0.0 ? spec.cutoffHz : 0.45 * std::min(spec.inRate, spec.outRate);
  Kernel k;
  k.e = 2.0 * c / spec.inRate;
  k.F = std::min(std::max(spec.zeroCrossings, 0) / k.e, kMaxHalfWidth);
  return k;
}

double sinc(double v) { return v < 1e-12 ? 1.0 : std::sin(M_PI * v) / (M_PI * v); }

// Positive divisor; 128 bits so that no position of any 64-bit timeline overflows.
__int128 floorDiv(__int128 a, int64_t b) {
  __int128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// `Outputs` outputs of a whole-number rate ratio `factor`, from the input split into its phases
// (`planes`, each `perPlane` long): tap j of output m reads plane (first + j) % factor at
// (first + j) / factor + m. Each output is summed in tap order, as when made alone; enough
// outputs run side by side that their additions keep the adders busy.
template <typename V, int Outputs>
[[gnu::always_inline]] inline void blockOfOutputs(const double* planes, size_t perPlane, int64_t factor, int64_t first,
                                                  const double* w, int64_t taps, double* sums) {
  constexpr size_t kLanes = sizeof(V) / sizeof(double), kVectors = Outputs / kLanes;
  V acc[kVectors] = {};
  int64_t plane = first % factor, at = first / factor;
  for (int64_t j = 0; j < taps; ++j) {
    const double* p = planes + static_cast<size_t>(plane) * perPlane + at;
    V weight;
    for (size_t lane = 0; lane < kLanes; ++lane) weight[lane] = w[j];
    for (size_t v = 0; v < kVectors; ++v) {
      V x;
      std::memcpy(&x, p + v * kLanes, sizeof x);
      acc[v] += x * weight;
    }
    if (++plane == factor) plane = 0, ++at;
  }
  std::memcpy(sums, acc, sizeof acc);
}

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));

// Sixteen outputs in two-lane vectors, thirty-two in four-lane ones: eight sums in flight either way.
constexpr int kOutputsV2 = 16, kOutputsAvx = 32;

void outputsV2(const double* planes, size_t perPlane, int64_t factor, int64_t first, const double* w, int64_t taps,
               double* sums) {
  blockOfOutputs<V2, kOutputsV2>(planes, perPlane, factor, first, w, taps, sums);
}

[[gnu::target("avx")]] void outputsAvx(const double* planes, size_t perPlane, int64_t factor, int64_t first,
                                       const double* w, int64_t taps, double* sums) {
  blockOfOutputs<V4, kOutputsAvx>(planes, perPlane, factor, first, w, taps, sums);
}

}  // namespace

int64_t resampleMargin(const SegmentResampleSpec& spec) {
  if (!validRates(spec)) return 0;
  return static_cast<int64_t>(std::ceil(kernelOf(spec).F)) + 2;
}

std::vector<float> resampleSegment(const float* input, size_t count, const SegmentResampleSpec& spec,
                                   int64_t outCount) {
  std::vector<float> out;
  SegmentResampler().resample(input, count, spec, outCount, out);
  return out;
}

void SegmentResampler::keepFor(const SegmentResampleSpec& spec) {
  if (spec.inRate == inRate_ && spec.outRate == outRate_ && spec.cutoffHz == cutoffHz_ &&
      spec.zeroCrossings == zeroCrossings_ && !kernel_.empty())
    return;
  inRate_ = spec.inRate, outRate_ = spec.outRate, cutoffHz_ = spec.cutoffHz, zeroCrossings_ = spec.zeroCrossings;
  const Kernel kernel = kernelOf(spec);
  e_ = kernel.e, F_ = kernel.F;
  halfTaps_ = static_cast<int64_t>(std::ceil(F_));
  const auto entries = static_cast<size_t>(std::ceil(kTableSteps * F_)) + 2;
  kernel_.assign(entries, 0.0);
  kernelMade_.assign(entries, 0);

  // The fraction past the input sample repeats with period outRate / gcd: one weight set per
  // phase, made when first met, unless that would take too many weights.
  rateStep_ = std::gcd(static_cast<int64_t>(spec.inRate), static_cast<int64_t>(spec.outRate));
  const int64_t phases = spec.outRate / rateStep_, taps = 2 * halfTaps_;
  keepPhases_ = phases * taps <= kMaxCachedWeights;
  weights_.assign(static_cast<size_t>(keepPhases_ ? phases * taps : 0), 0.0);
  sums_.assign(static_cast<size_t>(keepPhases_ ? phases : 0), 0.0);
  phaseMade_.assign(sums_.size(), 0);
  loose_.assign(static_cast<size_t>(taps), 0.0);
}

// The Blackman-windowed sinc at `step` table steps from its centre.
double SegmentResampler::kernelAt(int64_t step) {
  const auto s = static_cast<size_t>(step);
  if (!kernelMade_[s]) {
    const double d = step / kTableSteps;
    kernel_[s] =
        d >= F_ ? 0.0
                : sinc(e_ * d) * e_ * (0.42 + 0.5 * std::cos(M_PI * d / F_) + 0.08 * std::cos(2.0 * M_PI * d / F_));
    kernelMade_[s] = 1;
  }
  return kernel_[s];
}

// The kernel at `steps` table steps from its centre, interpolated between entries.
double SegmentResampler::kernelWeight(double steps) {
  const int64_t i = static_cast<int64_t>(std::floor(steps));
  return i + 1 < static_cast<int64_t>(kernel_.size()) ? kernelAt(i) + (kernelAt(i + 1) - kernelAt(i)) * (steps - i)
                                                      : 0.0;
}

// The 2 × halfTaps tap weights of one phase (distance phi past the input sample) and their sum.
double SegmentResampler::phaseWeights(double phi, double* w) {
  double sum = 0.0;
  for (int64_t j = 0; j < 2 * halfTaps_; ++j) {
    w[j] = kernelWeight(std::fabs(static_cast<double>(j - halfTaps_ + 1) - phi) * kTableSteps);
    sum += w[j];
  }
  return sum;
}

void SegmentResampler::resample(const float* input, size_t count, const SegmentResampleSpec& spec, int64_t outCount,
                                std::vector<float>& out) {
  out.assign(static_cast<size_t>(std::max<int64_t>(outCount, 0)), 0.0f);
  if (out.empty() || !validRates(spec)) return;
  keepFor(spec);

  const int64_t o = halfTaps_;
  const int64_t taps = 2 * o;
  const int64_t inCount = static_cast<int64_t>(count);

  struct Tap {
    const double* w;
    double sum;
    __int128 first;  // buffer index of the first tap
  };
  double looseSum = 0.0;
  const auto tapOf = [&](int64_t k) {
    const __int128 r = (static_cast<__int128>(spec.outStart) + k) * spec.inRate;
    const __int128 q = floorDiv(r, spec.outRate);
    const auto rest = static_cast<int64_t>(r - q * spec.outRate);
    const double phi = static_cast<double>(rest) / spec.outRate;
    if (!keepPhases_) {
      looseSum = phaseWeights(phi, loose_.data());
      return Tap{loose_.data(), looseSum, q - o + 1 - spec.inStart};
    }
    const auto p = static_cast<size_t>(rest / rateStep_);
    double* w = weights_.data() + p * static_cast<size_t>(taps);
    if (!phaseMade_[p]) {
      sums_[p] = phaseWeights(phi, w);
      phaseMade_[p] = 1;
    }
    return Tap{w, sums_[p], q - o + 1 - spec.inStart};
  };
  const auto inside = [&](const Tap& t) { return t.first >= 0 && t.first + taps <= inCount; };
  const auto finish = [](double value, double sum) { return sum > 0.0 ? static_cast<float>(value / sum) : 0.0f; };

  const auto one = [&](int64_t k, const Tap& t) {
    double value = 0.0;
    for (int64_t j = 0; j < taps; ++j) {
      const __int128 b = t.first + j;
      if (b >= 0 && b < inCount) value += input[static_cast<size_t>(b)] * t.w[j];
    }
    out[static_cast<size_t>(k)] = finish(value, t.sum);
  };

  // Four outputs at a time where all their taps lie in the buffer: four independent sums, each
  // added in tap order, so every output is the same as when made alone.
  const auto outputs = [&](int64_t k, int64_t end) {
    for (; keepPhases_ && k + 4 <= end; k += 4) {
      const Tap t[4] = {tapOf(k), tapOf(k + 1), tapOf(k + 2), tapOf(k + 3)};
      if (!inside(t[0]) || !inside(t[3])) {
        for (int m = 0; m < 4; ++m) one(k + m, t[m]);
        continue;
      }
      const float* in[4];
      for (int m = 0; m < 4; ++m) in[m] = input + static_cast<int64_t>(t[m].first);
      double v0 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;
      for (int64_t j = 0; j < taps; ++j) {
        v0 += in[0][j] * t[0].w[j];
        v1 += in[1][j] * t[1].w[j];
        v2 += in[2][j] * t[2].w[j];
        v3 += in[3][j] * t[3].w[j];
      }
      out[static_cast<size_t>(k)] = finish(v0, t[0].sum);
      out[static_cast<size_t>(k + 1)] = finish(v1, t[1].sum);
      out[static_cast<size_t>(k + 2)] = finish(v2, t[2].sum);
      out[static_cast<size_t>(k + 3)] = finish(v3, t[3].sum);
    }
    for (; k < end; ++k) one(k, tapOf(k));
  };

  // A whole-number ratio (48 kHz to 16 kHz) puts every output on an input sample: one phase, and
  // output k's taps start ratio × k after output 0's, so a block of outputs at a time reads the
  // input split into its phases with whole vectors.
  if (keepPhases_ && spec.inRate % spec.outRate == 0) {
    const int64_t ratio = spec.inRate / spec.outRate;
    const Tap first = tapOf(0);
    const __int128 begin = std::min<__int128>(first.first >= 0 ? 0 : (-first.first + ratio - 1) / ratio, outCount);
    const __int128 last = inCount - taps - first.first < 0 ? -1 : (inCount - taps - first.first) / ratio;
    const bool avx = cpuHasAvx();
    const int perBlock = avx ? kOutputsAvx : kOutputsV2;
    const auto blocks =
        static_cast<int64_t>(std::max<__int128>(std::min<__int128>(last + 1, outCount) - begin, 0) / perBlock);
    if (blocks > 0) {
      const auto perPlane = static_cast<size_t>(inCount / ratio + 1);
      planes_.resize(perPlane * static_cast<size_t>(ratio));
      for (int64_t phase = 0; phase < ratio; ++phase) {
        double* plane = planes_.data() + static_cast<size_t>(phase) * perPlane;
        for (int64_t i = phase; i < inCount; i += ratio) *plane++ = input[i];
      }
      const auto block = avx ? outputsAvx : outputsV2;
      double sums[kOutputsAvx];
      const auto k0 = static_cast<int64_t>(begin);
      for (int64_t b = 0; b < blocks; ++b) {
        const int64_t k = k0 + perBlock * b;
        block(planes_.data(), perPlane, ratio, static_cast<int64_t>(first.first) + ratio * k, first.w, taps, sums);
        for (int m = 0; m < perBlock; ++m) out[static_cast<size_t>(k + m)] = finish(sums[m], first.sum);
      }
      outputs(0, k0);
      outputs(k0 + perBlock * blocks, outCount);
      return;
    }
  }
  outputs(0, outCount);
}

}  // namespace qvl::audio
