#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace qvl::fp {

// Linear cross-correlation of two real signals through one FFT of length e, the smallest power of
// two (at least 2) not below |a| + |b|: r[L] = sum of a[j] b[j + L]. Index L (0 <= L < |b|) holds
// lag +L, index e + L (-|a| < L < 0) holds lag L, so a peak at L > 0 means b holds the common
// sound L samples later than a.
// whitening > 0 divides every bin by (|X| + eps)^whitening (1.0: phase transform); bins whose
// folded frequency (fraction of the sample rate) lies outside [bandLow, bandHigh] are zeroed,
// both edges kept. The pair 0, 0.5 keeps the full band.
std::vector<double> crossCorrelateBand(const std::vector<float>& a, const std::vector<float>& b, double whitening,
                                       double bandLow, double bandHigh);

// The buffers of crossCorrelateBand, kept by a caller that correlates again and again so that,
// once grown, they are reused instead of allocated and cleared anew.
struct CorrelationWork {
  std::vector<std::complex<double>> spectrumA, spectrumB;
  std::vector<double> magnitude;
  std::vector<double> r;  // the result, laid out as crossCorrelateBand returns it
};

// The same correlation into work.r.
void crossCorrelateBand(std::span<const float> a, std::span<const float> b, double whitening, double bandLow,
                        double bandHigh, CorrelationWork& work);

// The transform size of a correlation of n1 and n2 values: the smallest power of two, at least 2,
// not below n1 + n2.
size_t correlationSize(size_t n1, size_t n2);

// The transform size when only the lags 0 … lags - 1 of that correlation are read: the smallest
// power of two, at least 2, not below n2 or n1 + lags - 1. No lag read then wraps around onto
// another, so a window searched over a few lags needs about half of correlationSize.
size_t searchedLagsSize(size_t n1, size_t n2, size_t lags);

// Bins 0 ... e / 2 of the transform of x zero-padded to e points (e a power of two, |x| <= e).
void realSpectrum(std::span<const float> x, size_t e, std::vector<std::complex<double>>& spectrum);

// The same correlation with b given as its realSpectrum at e = correlationSize(|a|, |b|): for a
// b correlated with many signals, its spectrum made once. Only the first min(values, e) values
// of r are made (for values below |b|, the lags 0 … values - 1), and r holds just those; for
// those lags alone e may be searchedLagsSize(|a|, |b|, values).
void crossCorrelateSpectrum(std::span<const float> a, std::span<const std::complex<double>> spectrumB, size_t e,
                            double whitening, double bandLow, double bandHigh, size_t values, CorrelationWork& work);

// The full band.
std::vector<double> crossCorrelate(const std::vector<float>& a, const std::vector<float>& b, double whitening);

// Raised-cosine taper of min(taper, |v| / 2) samples at each end, in place; the middle is untouched.
void applyTukey(std::vector<float>& v, size_t taper);

// The weights of one taper length, kept by a caller that tapers window after window alike.
struct TukeyWeights {
  std::vector<double> weights;  // the first taper's, as many as its length
};

// The same taper, its weights made once per length into `kept`.
void applyTukey(std::vector<float>& v, size_t taper, TukeyWeights& kept);

}  // namespace qvl::fp
