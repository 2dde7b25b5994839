#include "fp/cross_correlation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "fp/fft.h"

namespace qvl::fp {

size_t correlationSize(size_t n1, size_t n2) {
  size_t e = 2;
  while (e < n1 + n2) e *= 2;
  return e;
}

// The reals packed from the buffer's first double on, zeros after them; the spectrum's upper half,
// the conjugate of the lower, is never formed.
void realSpectrum(std::span<const float> x, size_t e, std::vector<std::complex<double>>& spectrum) {
  spectrum.resize(e / 2 + 1);
  auto* d = reinterpret_cast<double*>(spectrum.data());
  for (size_t i = 0; i < x.size(); ++i) d[i] = static_cast<double>(x[i]);
  std::fill(d + x.size(), d + 2 * spectrum.size(), 0.0);
  sharedRealFft(e).forward(spectrum.data());
}

void crossCorrelateBand(std::span<const float> a, std::span<const float> b, double whitening, double bandLow,
                        double bandHigh, CorrelationWork& work) {
  const size_t e = correlationSize(a.size(), b.size());
  realSpectrum(b, e, work.spectrumB);
  crossCorrelateSpectrum(a, work.spectrumB, e, whitening, bandLow, bandHigh, work);
}

void crossCorrelateSpectrum(std::span<const float> a, std::span<const std::complex<double>> fb, size_t e,
                            double whitening, double bandLow, double bandHigh, CorrelationWork& work) {
  const size_t bins = e / 2 + 1;
  std::vector<std::complex<double>>& fa = work.spectrumA;
  realSpectrum(a, e, fa);

  // Cross spectrum conj(A) B, written out as (ac - bd, ad + bc) with A's imaginary part negated.
  std::vector<double>& magnitude = work.magnitude;
  magnitude.resize(bins);
  double peak = 0.0;
  for (size_t k = 0; k < bins; ++k) {
    const double ar = fa[k].real(), ai = -fa[k].imag();
    const double br = fb[k].real(), bi = fb[k].imag();
    fa[k] = {ar * br - ai * bi, ar * bi + ai * br};
    magnitude[k] = std::sqrt(fa[k].real() * fa[k].real() + fa[k].imag() * fa[k].imag());
    peak = std::max(peak, magnitude[k]);
  }

  // Bins outside the band are zeroed, so they need no whitening; x^1 is x, so the usual phase
  // transform needs no power.
  const double eps = peak * 1e-9 + 1e-300;
  for (size_t k = 0; k < bins; ++k) {
    const double nu = static_cast<double>(k) / static_cast<double>(e);
    if (nu < bandLow || nu > bandHigh) {
      fa[k] = 0.0;
      continue;
    }
    if (whitening == 1.0) fa[k] /= magnitude[k] + eps;
    else if (whitening > 0) fa[k] /= std::pow(magnitude[k] + eps, whitening);
  }

  sharedRealFft(e).inverse(fa.data());
  const auto* d = reinterpret_cast<const double*>(fa.data());
  work.r.resize(e);
  for (size_t i = 0; i < e; ++i) work.r[i] = d[i] / static_cast<double>(e);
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
