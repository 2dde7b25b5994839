#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace qvl::fp {

// Radix-2 complex FFT of one size, unscaled in both directions (forward then inverse multiplies
// by n). Immutable after construction: one object may transform on several threads at once, each
// thread on its own buffer.
class FFT {
 public:
  // Throws std::invalid_argument "FFT size must be a power of two" for n < 2 or not a power of two.
  explicit FFT(size_t n);

  // The smallest power of two not below n, at least 2.
  static size_t nextPow2(size_t n);

  // X[k] = sum of x[j] e^(-2 pi i jk/n), in place over n values.
  void forward(std::complex<double>* data) const { run(data, false); }
  // The conjugate kernel e^(+2 pi i jk/n), in place.
  void inverse(std::complex<double>* data) const { run(data, true); }
  // The same for the first `count` points alone, exactly as the whole transform gives them; the
  // others are left unspecified. The last stages then make only what those points need.
  void inverse(std::complex<double>* data, size_t count) const;
  void run(std::complex<double>* data, bool inverse) const;
  // forward() of the n reals x[j] window[j], written into `data`: the points are made where the
  // first stage reads them, with no pass of their own to store and permute them.
  void forwardOfWindowed(const float* x, const double* window, std::complex<double>* data) const;
  // forward() of the n points x[2j] + i x[2j+1], x taken as zeros past its end (|x| <= 2n).
  void forwardOfPairs(std::span<const float> x, std::complex<double>* data) const;

  size_t size;
  std::vector<std::complex<double>> twiddles;  // entry k = e^(-2 pi i k/n), n/2 entries
  std::vector<size_t> bitReverse;              // entry i = i with its log2(n) low bits reversed

 private:
  template <bool Inverse>
  void transform(std::complex<double>* data, size_t count) const;
  // The stages after the first, as far as the first `count` points need them.
  template <bool Inverse>
  void laterStages(std::complex<double>* data, size_t count) const;
  template <typename Point>
  void forwardOfPoints(const Point& point, std::complex<double>* data) const;
  // Puts every point at its bit-reversed index.
  void permute(std::complex<double>* data) const;

  // The twiddles each stage uses, stage after stage: (wr, wr) and (-wi, wi) per butterfly.
  std::vector<double> stageReal_, stageImag_;
  // The pairs (i, bitReverse[i]) with i < bitReverse[i]: the permutation without a branch per index,
  // for sizes whose points all fit in the cache; empty for the larger ones, which go tile by tile.
  std::vector<std::pair<size_t, size_t>> swaps_;
};

// FFT of n real values through the complex FFT of n / 2 points, in place over n / 2 + 1
// complex values, unscaled in both directions like FFT. Immutable after construction.
class RealFFT {
 public:
  // Throws like FFT for n < 2 or not a power of two.
  explicit RealFFT(size_t n);

  // The n reals stored from data's first double on become bins 0 ... n / 2 of their transform
  // (the other bins are their conjugates).
  void forward(std::complex<double>* data) const;
  // The same for the reals x, zeros past its end (|x| <= n), into `data` (n / 2 + 1 values).
  void forward(std::span<const float> x, std::complex<double>* data) const;
  // Bins 0 ... n / 2 of the transform of a real signal become the n reals of the conjugate
  // transform, stored from data's first double on; bin 0's and bin n / 2's imaginary parts are
  // taken as 0.
  void inverse(std::complex<double>* data) const;
  // The same for the first `count` reals alone, the others left unspecified.
  void inverse(std::complex<double>* data, size_t count) const;

  size_t size;

 private:
  // Bins 0 ... n / 2 from the half-size transform held in `data`.
  void fromHalfTransform(std::complex<double>* data) const;

  const FFT* half_;                             // none for n = 2: one point is its own transform
  std::vector<std::complex<double>> twiddles_;  // entry k = e^(-2 pi i k/n), n/4 + 1 entries
};

// One FFT per size for the whole process, built on first use and never changed afterwards;
// thread-safe, no lock once built. Throws like the constructor for a bad size.
const FFT& sharedFft(size_t n);

// The same for the real FFT.
const RealFFT& sharedRealFft(size_t n);

}  // namespace qvl::fp
