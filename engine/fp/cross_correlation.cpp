#include "fp/cross_correlation.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "foundation/cpu_features.h"
#include "fp/fft.h"

namespace qvl::fp {

size_t correlationSize(size_t n1, size_t n2) {
  size_t e = 2;
  while (e < n1 + n2) e *= 2;
  return e;
}

size_t searchedLagsSize(size_t n1, size_t n2, size_t lags) {
  return FFT::nextPow2(std::max(n2, n1 + std::max<size_t>(lags, 1) - 1));
}

// The spectrum of the reals x, zeros after them up to e; its upper half, the conjugate of the
// lower, is never formed.
void realSpectrum(std::span<const float> x, size_t e, std::vector<std::complex<double>>& spectrum) {
  spectrum.resize(e / 2 + 1);
  sharedRealFft(e).forward(x, spectrum.data());
}

void crossCorrelateBand(std::span<const float> a, std::span<const float> b, double whitening, double bandLow,
                        double bandHigh, CorrelationWork& work) {
  const size_t e = correlationSize(a.size(), b.size());
  realSpectrum(b, e, work.spectrumB);
  crossCorrelateSpectrum(a, work.spectrumB, e, whitening, bandLow, bandHigh, e, work);
}

namespace {

// Cross spectrum conj(A) B of bins [from, to), written out as (ac - bd, ad + bc) with A's imaginary
// part negated, in place over A, and each bin's magnitude; the largest magnitude, at least `peak`.
double crossSpectrum(std::complex<double>* fa, const std::complex<double>* fb, double* magnitude, size_t from,
                     size_t to, double peak) {
  for (size_t k = from; k < to; ++k) {
    const double ar = fa[k].real(), ai = -fa[k].imag();
    const double br = fb[k].real(), bi = fb[k].imag();
    fa[k] = {ar * br - ai * bi, ar * bi + ai * br};
    magnitude[k] = std::sqrt(fa[k].real() * fa[k].real() + fa[k].imag() * fa[k].imag());
    peak = std::max(peak, magnitude[k]);
  }
  return peak;
}

// The same four bins at a time: every lane does what the loop above does, and the largest of a set
// of magnitudes does not depend on the order it is looked for in.
[[gnu::target("avx")]] double crossSpectrumAvx(std::complex<double>* fa, const std::complex<double>* fb,
                                               double* magnitude, size_t bins) {
  using V4 = double __attribute__((vector_size(32)));
  auto* a = reinterpret_cast<double*>(fa);
  const auto* b = reinterpret_cast<const double*>(fb);
  V4 peaks{};
  size_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    V4 a0, a1, b0, b1;
    std::memcpy(&a0, a + 2 * k, sizeof a0);
    std::memcpy(&a1, a + 2 * k + 4, sizeof a1);
    std::memcpy(&b0, b + 2 * k, sizeof b0);
    std::memcpy(&b1, b + 2 * k + 4, sizeof b1);
    const V4 ar = __builtin_shufflevector(a0, a1, 0, 2, 4, 6), ai = -__builtin_shufflevector(a0, a1, 1, 3, 5, 7);
    const V4 br = __builtin_shufflevector(b0, b1, 0, 2, 4, 6), bi = __builtin_shufflevector(b0, b1, 1, 3, 5, 7);
    const V4 re = ar * br - ai * bi, im = ar * bi + ai * br;
    const V4 out0 = __builtin_shufflevector(re, im, 0, 4, 1, 5), out1 = __builtin_shufflevector(re, im, 2, 6, 3, 7);
    std::memcpy(a + 2 * k, &out0, sizeof out0);
    std::memcpy(a + 2 * k + 4, &out1, sizeof out1);
    const V4 m = reinterpret_cast<V4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(re * re + im * im)));
    std::memcpy(magnitude + k, &m, sizeof m);
    peaks = peaks < m ? m : peaks;
  }
  double peak = 0.0;
  for (int lane = 0; lane < 4; ++lane) peak = std::max(peak, peaks[lane]);
  return crossSpectrum(fa, fb, magnitude, k, bins, peak);
}

// Bins [from, to) divided by their magnitude plus eps, the real and imaginary parts alike.
void whiten(double* d, const double* magnitude, double eps, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    const double divisor = magnitude[k] + eps;
    d[2 * k] /= divisor;
    d[2 * k + 1] /= divisor;
  }
}

[[gnu::target("avx")]] void whitenAvx(double* d, const double* magnitude, double eps, size_t from, size_t to) {
  using V4 = double __attribute__((vector_size(32)));
  using V2 = double __attribute__((vector_size(16)));
  size_t k = from;
  for (; k + 2 <= to; k += 2) {
    V2 m;
    std::memcpy(&m, magnitude + k, sizeof m);
    const V2 divisor = m + eps;
    V4 x;
    std::memcpy(&x, d + 2 * k, sizeof x);
    x /= __builtin_shufflevector(divisor, divisor, 0, 0, 1, 1);
    std::memcpy(d + 2 * k, &x, sizeof x);
  }
  whiten(d, magnitude, eps, k, to);
}

}  // namespace

void crossCorrelateSpectrum(std::span<const float> a, std::span<const std::complex<double>> fb, size_t e,
                            double whitening, double bandLow, double bandHigh, size_t values, CorrelationWork& work) {
  const size_t bins = e / 2 + 1;
  std::vector<std::complex<double>>& fa = work.spectrumA;
  realSpectrum(a, e, fa);

  std::vector<double>& magnitude = work.magnitude;
  magnitude.resize(bins);
  const double peak = cpuHasAvx() ? crossSpectrumAvx(fa.data(), fb.data(), magnitude.data(), bins)
                                  : crossSpectrum(fa.data(), fb.data(), magnitude.data(), 0, bins, 0.0);

  // Bins whose folded frequency k / e lies outside the band are zeroed, so they need no whitening.
  // The test is monotone in k: the kept bins are one run, found with the test itself.
  const auto below = [&](size_t k) { return static_cast<double>(k) / static_cast<double>(e) < bandLow; };
  const auto above = [&](size_t k) { return static_cast<double>(k) / static_cast<double>(e) > bandHigh; };
  size_t first = 0, end = bins;
  for (size_t step = std::bit_floor(bins); step > 0; step /= 2) {
    if (first + step <= bins && below(first + step - 1)) first += step;
    if (end >= step && above(end - step)) end -= step;
  }
  end = std::max(first, end);
  std::fill(fa.begin(), fa.begin() + static_cast<std::ptrdiff_t>(first), 0.0);
  std::fill(fa.begin() + static_cast<std::ptrdiff_t>(end), fa.end(), 0.0);

  // x^1 is x, so the usual phase transform needs no power.
  const double eps = peak * 1e-9 + 1e-300;
  auto* d = reinterpret_cast<double*>(fa.data());
  if (whitening == 1.0) {
    if (cpuHasAvx())
      whitenAvx(d, magnitude.data(), eps, first, end);
    else
      whiten(d, magnitude.data(), eps, first, end);
  } else if (whitening > 0) {
    for (size_t k = first; k < end; ++k) fa[k] /= std::pow(magnitude[k] + eps, whitening);
  }

  const size_t made = std::min(values, e);
  sharedRealFft(e).inverse(fa.data(), made);
  // e is a power of two: multiplying by its reciprocal rounds exactly as dividing by it.
  const double scale = 1.0 / static_cast<double>(e);
  work.r.resize(made);
  for (size_t i = 0; i < made; ++i) work.r[i] = d[i] * scale;
}

std::vector<double> crossCorrelateBand(const std::vector<float>& a, const std::vector<float>& b, double whitening,
                                       double bandLow, double bandHigh) {
  CorrelationWork work;
  crossCorrelateBand(a, b, whitening, bandLow, bandHigh, work);
  return std::move(work.r);
}

std::vector<double> crossCorrelate(const std::vector<float>& a, const std::vector<float>& b, double whitening) {
  return crossCorrelateBand(a, b, whitening, 0.0, 0.5);
}

void applyTukey(std::vector<float>& v, size_t taper) {
  TukeyWeights once;
  applyTukey(v, taper, once);
}

void applyTukey(std::vector<float>& v, size_t taper, TukeyWeights& kept) {
  const size_t m = std::min(taper, v.size() / 2);
  std::vector<double>& w = kept.weights;
  if (w.size() != m) {
    w.resize(m);
    for (size_t i = 0; i < m; ++i)
      w[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(m));
  }
  for (size_t i = 0; i < m; ++i) {
    v[i] = static_cast<float>(v[i] * w[i]);
    v[v.size() - 1 - i] = static_cast<float>(v[v.size() - 1 - i] * w[i]);
  }
}

}  // namespace qvl::fp
