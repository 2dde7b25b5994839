#include "fp/cross_correlation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "fp/fft.h"

namespace qvl::fp {

void crossCorrelateBand(std::span<const float> a, std::span<const float> b, double whitening, double bandLow,
                        double bandHigh, CorrelationWork& work) {
  size_t e = 2;
  while (e < a.size() + b.size()) e *= 2;
  const FFT& fft = sharedFft(e);

  std::vector<std::complex<double>>& fa = work.spectrumA;
  std::vector<std::complex<double>>& fb = work.spectrumB;
  fa.resize(e);
  fb.resize(e);
  for (size_t i = 0; i < a.size(); ++i) fa[i] = {static_cast<double>(a[i]), 0.0};
  std::fill(fa.begin() + static_cast<std::ptrdiff_t>(a.size()), fa.end(), 0.0);
  for (size_t i = 0; i < b.size(); ++i) fb[i] = {static_cast<double>(b[i]), 0.0};
  std::fill(fb.begin() + static_cast<std::ptrdiff_t>(b.size()), fb.end(), 0.0);
  fft.forward(fa.data());
  fft.forward(fb.data());

  // Cross spectrum conj(A) B, written out as (ac - bd, ad + bc) with A's imaginary part negated.
  std::vector<double>& magnitude = work.magnitude;
  magnitude.resize(e);
  double peak = 0.0;
  for (size_t k = 0; k < e; ++k) {
    const double ar = fa[k].real(), ai = -fa[k].imag();
    const double br = fb[k].real(), bi = fb[k].imag();
    fa[k] = {ar * br - ai * bi, ar * bi + ai * br};
    magnitude[k] = std::hypot(fa[k].real(), fa[k].imag());
    peak = std::max(peak, magnitude[k]);
  }

  // Bins outside the band are zeroed, so they need no whitening; x^1 is x, so the usual phase
  // transform needs no power.
  const bool band = bandLow > 0 || bandHigh < 0.5;
  const double eps = peak * 1e-9 + 1e-300;
  for (size_t k = 0; k < e; ++k) {
    if (band) {
      const double nu = static_cast<double>(std::min(k, e - k)) / static_cast<double>(e);
      if (nu < bandLow || nu > bandHigh) {
        fa[k] = 0.0;
        continue;
      }
    }
    if (whitening == 1.0) fa[k] /= magnitude[k] + eps;
    else if (whitening > 0) fa[k] /= std::pow(magnitude[k] + eps, whitening);
  }

  fft.inverse(fa.data());
  work.r.resize(e);
  for (size_t i = 0; i < e; ++i) work.r[i] = fa[i].real() / static_cast<double>(e);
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
  const size_t m = std::min(taper, v.size() / 2);
  for (size_t i = 0; i < m; ++i) {
    const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(m));
    v[i] = static_cast<float>(v[i] * w);
    v[v.size() - 1 - i] = static_cast<float>(v[v.size() - 1 - i] * w);
  }
}

}  // namespace qvl::fp
