#include "fp/fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::fp {
namespace {

std::vector<std::complex<double>> noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::complex<double>> v(n);
  for (auto& x : v) x = {u(rng), u(rng)};
  return v;
}

TEST(FFT, NextPow2) {
  EXPECT_EQ(FFT::nextPow2(0), 2u);
  EXPECT_EQ(FFT::nextPow2(1), 2u);
  EXPECT_EQ(FFT::nextPow2(2), 2u);
  EXPECT_EQ(FFT::nextPow2(3), 4u);
  EXPECT_EQ(FFT::nextPow2(5), 8u);
  EXPECT_EQ(FFT::nextPow2(1024), 1024u);
  EXPECT_EQ(FFT::nextPow2(1025), 2048u);
}

TEST(FFT, RejectsSizesThatAreNotPowersOfTwo) {
  for (size_t n : {0, 1, 3, 6, 1000}) {
    try {
      FFT fft(n);
      ADD_FAILURE() << n << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "FFT size must be a power of two") << n;
    }
  }
  EXPECT_THROW(sharedFft(12), std::invalid_argument);
}

// Checked against the defining sum, evaluated directly in long double.
TEST(FFT, ForwardMatchesTheDiscreteFourierSum) {
  for (size_t n : {2, 4, 8, 64, 512}) {
    const auto x = noise(n, static_cast<unsigned>(n));
    auto y = x;
    FFT(n).forward(y.data());
    for (size_t k = 0; k < n; ++k) {
      std::complex<long double> sum = 0;
      for (size_t j = 0; j < n; ++j) {
        const long double angle = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>((j * k) % n) / n;
        sum += std::complex<long double>(x[j].real(), x[j].imag()) *
               std::complex<long double>(std::cos(angle), std::sin(angle));
      }
      EXPECT_NEAR(y[k].real(), static_cast<double>(sum.real()), 1e-12 * n) << n << " " << k;
      EXPECT_NEAR(y[k].imag(), static_cast<double>(sum.imag()), 1e-12 * n) << n << " " << k;
    }
  }
}

TEST(FFT, ForwardThenInverseMultipliesByTheSize) {
  for (size_t n : {2, 16, 2048}) {
    const auto x = noise(n, 7);
    auto y = x;
    const FFT& fft = sharedFft(n);
    fft.forward(y.data());
    fft.inverse(y.data());
    for (size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(y[i].real(), x[i].real() * n, 1e-11 * n);
      EXPECT_NEAR(y[i].imag(), x[i].imag() * n, 1e-11 * n);
    }
  }
}

// The transform's arithmetic is fixed: the butterflies must give exactly what std::complex
// products give, so features do not change with the way the loop is written.
// Sizes from 4096 on are permuted tile by tile, vector widths differ by processor, and stages
// go two at a time with one left over when their count is odd.
TEST(FFT, EqualsTheButterflyWithStandardComplexProducts) {
  for (const auto& [n, inverse] :
       {std::pair<size_t, bool>{8, false}, {1024, false}, {1024, true}, {2048, true}, {4096, false}, {65536, true}}) {
    const FFT fft(n);
    auto expected = noise(n, 3);
    auto actual = expected;
    for (size_t i = 0; i < n; ++i)
      if (i < fft.bitReverse[i]) std::swap(expected[i], expected[fft.bitReverse[i]]);
    for (size_t len = 2; len <= n; len <<= 1)
      for (size_t start = 0; start < n; start += len)
        for (size_t j = 0; j < len / 2; ++j) {
          const auto w = inverse ? std::conj(fft.twiddles[j * (n / len)]) : fft.twiddles[j * (n / len)];
          const auto u = expected[start + j];
          const auto t = expected[start + j + len / 2] * w;
          expected[start + j] = u + t;
          expected[start + j + len / 2] = u - t;
        }
    fft.run(actual.data(), inverse);
    size_t differing = 0;
    for (size_t i = 0; i < n; ++i) differing += actual[i] != expected[i];
    EXPECT_EQ(differing, 0u) << n << (inverse ? " inverse" : " forward");
  }
}

// An inverse asked for its first points alone skips only work those points do not need: they come
// out bit for bit as from the whole inverse, whatever the count, vector width or stage pairing.
TEST(FFT, InverseOfTheFirstPointsEqualsTheWholeInverse) {
  for (const size_t n : {8, 2048, 32768})
    for (const size_t count : {size_t{1}, size_t{3}, size_t{5}, size_t{1601}, n / 2 + 1, n}) {
      const FFT& fft = sharedFft(n);
      auto whole = noise(n, static_cast<unsigned>(n + count));
      auto first = whole;
      fft.inverse(whole.data());
      fft.inverse(first.data(), count);
      size_t differing = 0;
      for (size_t i = 0; i < std::min(count, n); ++i) differing += first[i] != whole[i];
      EXPECT_EQ(differing, 0u) << n << " points, first " << count;
    }
  for (const size_t count : {size_t{1}, size_t{2}, size_t{3201}, size_t{65536}}) {
    const RealFFT& fft = sharedRealFft(65536);
    auto whole = noise(32769, static_cast<unsigned>(count));
    auto first = whole;
    fft.inverse(whole.data());
    fft.inverse(first.data(), count);
    const auto* wholeReals = reinterpret_cast<const double*>(whole.data());
    const auto* firstReals = reinterpret_cast<const double*>(first.data());
    size_t differing = 0;
    for (size_t i = 0; i < count; ++i) differing += firstReals[i] != wholeReals[i];
    EXPECT_EQ(differing, 0u) << "real, first " << count;
  }
}

// Windowed reals made where the first stage reads them give, bit for bit, what windowing them
// into a buffer and transforming it gives; zeros of both signs included.
TEST(FFT, ForwardOfWindowedRealsEqualsTheForwardOfTheirProducts) {
  for (const size_t n : {2, 4, 8, 512, 2048, 65536}) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    std::vector<double> window(n);
    for (size_t j = 0; j < n; ++j) {
      x[j] = j % 7 == 3 ? -0.0f : j % 7 == 5 ? 0.0f : u(random);
      window[j] = j % 11 == 4 ? 0.0 : 0.5 + 0.5 * u(random);
    }
    std::vector<std::complex<double>> made(n), direct(n, {7.0, 7.0});
    for (size_t j = 0; j < n; ++j) made[j] = {static_cast<double>(x[j]) * window[j], 0.0};
    const FFT& fft = sharedFft(n);
    fft.forward(made.data());
    fft.forwardOfWindowed(x.data(), window.data(), direct.data());
    size_t differing = 0;
    for (size_t k = 0; k < n; ++k) differing += std::memcmp(&made[k], &direct[k], sizeof made[k]) != 0;
    EXPECT_EQ(differing, 0u) << n << " points";
  }
}

TEST(FFT, SharedTransformIsBuiltOncePerSize) {
  EXPECT_EQ(&sharedFft(256), &sharedFft(256));
  EXPECT_EQ(sharedFft(256).size, 256u);
  EXPECT_EQ(sharedFft(2).bitReverse, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(sharedFft(8).bitReverse, (std::vector<size_t>{0, 4, 2, 6, 1, 5, 3, 7}));
}

// The real transform must give the complex transform's bins of the same real signal, and its
// inverse the signal back times n, for every size down to the smallest.
TEST(RealFFT, MatchesTheComplexTransformOfTheSameSignal) {
  for (size_t n : {2, 4, 8, 16, 1024, 65536}) {
    const auto source = noise(n, static_cast<unsigned>(n) + 1);
    std::vector<std::complex<double>> full(n);
    for (size_t i = 0; i < n; ++i) full[i] = {source[i].real(), 0.0};
    std::vector<std::complex<double>> packed(n / 2 + 1);
    auto* reals = reinterpret_cast<double*>(packed.data());
    for (size_t i = 0; i < n; ++i) reals[i] = source[i].real();

    sharedFft(n).forward(full.data());
    const RealFFT& fft = sharedRealFft(n);
    fft.forward(packed.data());
    const double tolerance = 1e-12 * static_cast<double>(n);
    for (size_t k = 0; k <= n / 2; ++k) {
      EXPECT_NEAR(packed[k].real(), full[k].real(), tolerance) << n << " bin " << k;
      EXPECT_NEAR(packed[k].imag(), full[k].imag(), tolerance) << n << " bin " << k;
    }

    fft.inverse(packed.data());
    for (size_t i = 0; i < n; ++i)
      EXPECT_NEAR(reals[i], source[i].real() * static_cast<double>(n), tolerance) << n << " sample " << i;
  }
}

// The steps around the half-size transform are fixed too: the vector forms must give what the
// written-out formulas give, bin for bin, with the mirror bins and the middle bin in place.
TEST(RealFFT, StepsAroundTheHalfTransformAreExact) {
  for (const size_t n : {4, 16, 32, 64, 1024, 65536}) {
    const size_t m = n / 2;
    const RealFFT& fft = sharedRealFft(n);
    std::vector<std::complex<double>> w(m / 2 + 1);
    for (size_t k = 0; k <= m / 2; ++k) {
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
      w[k] = {std::cos(angle), std::sin(angle)};
    }
    auto z = noise(m + 1, static_cast<unsigned>(n) + 7);
    auto actual = z;
    sharedFft(m).forward(z.data());
    auto expected = z;
    expected[0] = {z[0].real() + z[0].imag(), 0.0};
    expected[m] = {z[0].real() - z[0].imag(), 0.0};
    for (size_t k = 1; k <= m / 2; ++k) {
      const double pr = expected[k].real(), pi = expected[k].imag();
      const double qr = expected[m - k].real(), qi = -expected[m - k].imag();
      const double er = 0.5 * (pr + qr), ei = 0.5 * (pi + qi), orr = 0.5 * (pi - qi), oi = -0.5 * (pr - qr);
      const double tr = w[k].real() * orr - w[k].imag() * oi, ti = w[k].real() * oi + w[k].imag() * orr;
      expected[k] = {er + tr, ei + ti};
      expected[m - k] = {er - tr, -(ei - ti)};
    }
    fft.forward(actual.data());
    size_t differing = 0;
    for (size_t k = 0; k <= m; ++k) differing += actual[k] != expected[k];
    EXPECT_EQ(differing, 0u) << n << " forward";

    auto spectrum = noise(m + 1, static_cast<unsigned>(n) + 8);
    expected = spectrum;
    const double first = spectrum[0].real(), last = spectrum[m].real();
    expected[0] = {first + last, first - last};
    for (size_t k = 1; k <= m / 2; ++k) {
      const double pr = expected[k].real(), pi = expected[k].imag();
      const double qr = expected[m - k].real(), qi = -expected[m - k].imag();
      const double er = pr + qr, ei = pi + qi, dr = pr - qr, di = pi - qi;
      const double wr = w[k].real(), wi = -w[k].imag();
      const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
      expected[k] = {er - oi, ei + orr};
      expected[m - k] = {er + oi, -(ei - orr)};
    }
    sharedFft(m).inverse(expected.data());
    fft.inverse(spectrum.data());
    differing = 0;
    for (size_t k = 0; k < m; ++k) differing += spectrum[k] != expected[k];
    EXPECT_EQ(differing, 0u) << n << " inverse";
  }
}

// Floats taken straight into the first stage give what their zero-padded copy gives, whether
// they fill the transform, end inside it or are a single value.
TEST(RealFFT, TransformOfFloatsEqualsTheTransformOfTheirCopy) {
  for (const auto& [n, count] : {std::pair<size_t, size_t>{2, 1},
                                 {4, 3},
                                 {8, 5},
                                 {1024, 1024},
                                 {1024, 333},
                                 {65536, 32000},
                                 {65536, 35201},
                                 {65536, 1}}) {
    std::vector<float> x(count);
    std::mt19937 random(static_cast<unsigned>(n + count));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& v : x) v = u(random);
    std::vector<std::complex<double>> copied(n / 2 + 1), direct(n / 2 + 1, {7.0, 7.0});
    auto* reals = reinterpret_cast<double*>(copied.data());
    for (size_t i = 0; i < count; ++i) reals[i] = x[i];
    const RealFFT& fft = sharedRealFft(n);
    fft.forward(copied.data());
    fft.forward(x, direct.data());
    size_t differing = 0;
    for (size_t k = 0; k <= n / 2; ++k) differing += std::memcmp(&direct[k], &copied[k], sizeof direct[k]) != 0;
    EXPECT_EQ(differing, 0u) << n << " points from " << count << " reals";
  }
}

TEST(RealFFT, RejectsSizesThatAreNotPowersOfTwo) {
  for (size_t n : {0, 1, 3, 6, 1000}) EXPECT_THROW(sharedRealFft(n), std::invalid_argument) << n;
  EXPECT_EQ(&sharedRealFft(512), &sharedRealFft(512));
}

}  // namespace
}  // namespace qvl::fp
