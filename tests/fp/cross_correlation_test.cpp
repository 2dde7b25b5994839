#include "fp/cross_correlation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::fp {
namespace {

std::vector<float> noise(size_t n, float level, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, level);
  std::vector<float> v(n);
  for (auto& x : v) x = g(rng);
  return v;
}

size_t argmax(const std::vector<double>& r) { return std::max_element(r.begin(), r.end()) - r.begin(); }

TEST(CrossCorrelate, LengthIsThePowerOfTwoThatHoldsBothSignals) {
  EXPECT_EQ(crossCorrelate({}, {}, 0.0), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(crossCorrelate(std::vector<float>(3), std::vector<float>(2), 0.0).size(), 8u);
  EXPECT_EQ(crossCorrelate(std::vector<float>(500), std::vector<float>(524), 1.0).size(), 1024u);
  EXPECT_EQ(crossCorrelate(std::vector<float>(500), std::vector<float>(525), 1.0).size(), 2048u);
}

TEST(CrossCorrelate, PositiveLagMeansTheSecondSignalIsLater) {
  const auto a = noise(1000, 1.0f, 1);
  std::vector<float> later(5, 0.0f), earlier(a.begin() + 5, a.end());
  later.insert(later.end(), a.begin(), a.end() - 5);

  const auto r = crossCorrelate(a, later, 0.0);
  EXPECT_EQ(argmax(r), 5u);
  // Without whitening the peak is the plain lagged sum of products.
  double sum = 0;
  for (size_t j = 0; j + 5 < a.size(); ++j) sum += static_cast<double>(a[j]) * a[j];
  EXPECT_NEAR(r[5], sum, 1e-9 * sum);

  const auto lead = crossCorrelate(a, earlier, 0.0);
  EXPECT_EQ(argmax(lead), lead.size() - 5);
}

TEST(CrossCorrelate, PhaseTransformPeaksNearOneWhateverTheLevel) {
  for (float level : {1e-4f, 1.0f, 300.0f}) {
    const auto a = noise(4000, level, 2);
    std::vector<float> b(5, 0.0f);
    b.insert(b.end(), a.begin(), a.end());
    const auto r = crossCorrelate(a, b, 1.0);
    EXPECT_EQ(argmax(r), 5u) << level;
    EXPECT_NEAR(r[5], 1.0, 0.02) << level;
  }
}

TEST(CrossCorrelateBand, KeepsBothEdgeBins) {
  // Two impulses have a flat spectrum, so the result is the inverse transform of the kept bins
  // and their mirrors (16 - k) of 16.
  struct Case {
    double low, high;
    std::vector<int> kept;
  };
  const Case cases[] = {{2.0 / 16, 4.0 / 16, {2, 3, 4}},
                        {4.0 / 16, 4.0 / 16, {4}},
                        {0.0, 0.5, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                        {2.01 / 16, 3.99 / 16, {3}},
                        {5.0 / 16, 3.0 / 16, {}}};
  std::vector<float> a(8, 0.0f), b(8, 0.0f);
  a[0] = b[0] = 1.0f;
  for (const Case& c : cases) {
    const auto r = crossCorrelateBand(a, b, 0.0, c.low, c.high);
    ASSERT_EQ(r.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
      double expected = 0;
      for (int k : c.kept) {
        expected += std::cos(2 * std::numbers::pi * k * i / 16.0) / 16.0;
        if (k != 0 && k != 8) expected += std::cos(2 * std::numbers::pi * (16 - k) * i / 16.0) / 16.0;
      }
      EXPECT_NEAR(r[i], expected, 1e-12) << c.low << " " << i;
    }
  }
}

TEST(CrossCorrelateBand, FullBandIsNoBandLimit) {
  const auto a = noise(300, 1.0f, 3), b = noise(200, 1.0f, 4);
  const auto plain = crossCorrelate(a, b, 0.5);
  EXPECT_EQ(crossCorrelateBand(a, b, 0.5, 0.0, 0.5), plain);
  EXPECT_EQ(crossCorrelateBand(a, b, 0.5, 0.0, 0.7), plain);
}

// Buffers kept from a longer or a whitened correlation must leave nothing behind in the next one:
// every result equals the one a fresh set of buffers gives.
TEST(CrossCorrelateBand, ReusedBuffersGiveWhatFreshOnesGive) {
  struct Case {
    size_t lengthA, lengthB;
    double whitening, bandLow, bandHigh;
  };
  const Case cases[] = {{3000, 3300, 1.0, 0.01, 0.4},
                        {200, 260, 0.0, 0.0, 0.5},
                        {900, 100, 0.5, 0.1, 0.3},
                        {3000, 3300, 1.0, 0.01, 0.4},
                        {1, 1, 1.0, 0.0, 0.5}};
  CorrelationWork kept;
  unsigned seed = 10;
  for (const Case& c : cases) {
    const auto a = noise(c.lengthA, 1.0f, ++seed), b = noise(c.lengthB, 1.0f, ++seed);
    crossCorrelateBand(a, b, c.whitening, c.bandLow, c.bandHigh, kept);
    EXPECT_EQ(kept.r, crossCorrelateBand(a, b, c.whitening, c.bandLow, c.bandHigh)) << c.lengthA;
  }
}

// Lags 0 … lags - 1 at the smaller size are the plain lagged sums: none wraps around onto
// another. Each case sits on the edge of its size: one point less would fold lag lags - 1 onto a
// negative lag or a lag past |b| onto lag 0.
TEST(CrossCorrelateSpectrum, SearchedLagsAtTheirOwnSizeAreThePlainSums) {
  struct Case {
    size_t lengthA, lengthB, lags, size;
  };
  const Case cases[] = {{20, 30, 14, 64}, {20, 30, 13, 32}, {10, 40, 5, 64}, {10, 32, 5, 32}, {1, 1, 1, 2}};
  unsigned seed = 30;
  CorrelationWork work;
  std::vector<std::complex<double>> spectrumB;
  for (const Case& c : cases) {
    EXPECT_EQ(searchedLagsSize(c.lengthA, c.lengthB, c.lags), c.size) << c.lengthA << " " << c.lengthB;
    const auto a = noise(c.lengthA, 1.0f, ++seed), b = noise(c.lengthB, 1.0f, ++seed);
    realSpectrum(b, c.size, spectrumB);
    crossCorrelateSpectrum(a, spectrumB, c.size, 0.0, 0.0, 0.5, c.lags, work);
    ASSERT_EQ(work.r.size(), c.lags);
    for (size_t lag = 0; lag < c.lags; ++lag) {
      double sum = 0;
      for (size_t j = 0; j < a.size() && j + lag < b.size(); ++j) sum += static_cast<double>(a[j]) * b[j + lag];
      EXPECT_NEAR(work.r[lag], sum, 1e-9) << c.lengthA << " " << c.lengthB << " lag " << lag;
    }
  }
  // A two-second window at 16 kHz searched 0.1 s each way: half the size of the whole correlation.
  EXPECT_EQ(searchedLagsSize(32000, 35200, 3201), 65536u);
  EXPECT_EQ(correlationSize(32000, 35200), 131072u);
}

TEST(ApplyTukey, TapersAtMostHalfFromEachEnd) {
  std::vector<float> v(7, 1.0f);
  applyTukey(v, 100);  // m = 3
  const double first = 0.5 - 0.5 * std::cos(std::numbers::pi * 0.5 / 3);
  EXPECT_GT(first, 0.0);
  EXPECT_FLOAT_EQ(v[0], static_cast<float>(first));
  EXPECT_FLOAT_EQ(v[6], static_cast<float>(first));
  EXPECT_FLOAT_EQ(v[1], 0.5f);  // the middle of the raised cosine
  EXPECT_FLOAT_EQ(v[5], 0.5f);
  EXPECT_FLOAT_EQ(v[2], static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * 2.5 / 3)));
  EXPECT_EQ(v[3], 1.0f);

  std::vector<float> one{2.0f};
  applyTukey(one, 5);
  EXPECT_EQ(one[0], 2.0f);
  std::vector<float> untouched{1.0f, 2.0f, 3.0f};
  applyTukey(untouched, 0);
  EXPECT_EQ(untouched, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// Kept weights serve only the taper length they were made for.
TEST(ApplyTukey, KeptWeightsFollowTheTaperLength) {
  TukeyWeights kept;
  unsigned seed = 40;
  for (const auto& [length, taper] : {std::pair<size_t, size_t>{7, 100}, {9, 100}, {9, 2}, {7, 100}, {1, 5}, {8, 3}}) {
    auto v = noise(length, 1.0f, ++seed);
    auto once = v;
    applyTukey(once, taper);
    applyTukey(v, taper, kept);
    EXPECT_EQ(v, once) << length << " " << taper;
  }
}

}  // namespace
}  // namespace qvl::fp
