#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fp/onset_correlation.h"
#include "support/feature_sets.h"

namespace qvl::fp {
namespace {

// Pearson correlation of B frame j with A frame j + d over all frames both have, worked out
// from the centred series.
double centredPearson(const FeatureSet& a, const FeatureSet& b, int64_t d) {
  const std::vector<float> x = normalizedOnset(b), y = normalizedOnset(a);
  std::vector<double> xs, ys;
  for (int64_t j = 0; j < static_cast<int64_t>(x.size()); ++j)
    if (j + d >= 0 && j + d < static_cast<int64_t>(y.size())) {
      xs.push_back(x[static_cast<size_t>(j)]);
      ys.push_back(y[static_cast<size_t>(j + d)]);
    }
  double mx = 0, my = 0;
  for (size_t k = 0; k < xs.size(); ++k) mx += xs[k], my += ys[k];
  mx /= static_cast<double>(xs.size());
  my /= static_cast<double>(ys.size());
  double cxy = 0, cxx = 0, cyy = 0;
  for (size_t k = 0; k < xs.size(); ++k) {
    cxy += (xs[k] - mx) * (ys[k] - my);
    cxx += (xs[k] - mx) * (xs[k] - mx);
    cyy += (ys[k] - my) * (ys[k] - my);
  }
  return cxy / std::sqrt(cxx * cyy);
}

TEST(OnsetNcc, FindsTheOffsetWithinTheLagRange) {
  const FeatureSet a = test::randomFeatures(3000, 1);
  const FeatureSet trimmed = test::dropFrames(a, 100), delayed = test::prependSilence(a, 100);
  struct Case {
    const char* name;
    const FeatureSet& b;
    int64_t maxLag;
    bool found;
    int64_t offset;
  } cases[] = {
      {"identical", a, 0, true, 0},
      {"trimmed", trimmed, 100, true, 100},
      {"trimmed, lag out of range", trimmed, 99, false, 100},
      {"delayed", delayed, 500, true, -100},
      {"delayed, lag out of range", delayed, 99, false, -100},
      {"lag range beyond both files", trimmed, INT64_MAX, true, 100},
  };
  for (const Case& c : cases) {
    const auto found = onsetNcc(a, c.b, c.maxLag, 3);
    ASSERT_FALSE(found.empty()) << c.name;
    if (c.found) {
      EXPECT_EQ(found[0].offsetFrames, c.offset) << c.name;
      EXPECT_NEAR(found[0].score, 1.0, 1e-6) << c.name;
    }
    for (const OffsetCandidate& k : found) {
      EXPECT_LE(std::abs(k.offsetFrames), c.maxLag) << c.name;
      if (!c.found) {
        EXPECT_LT(k.score, 0.5) << c.name;
      }
    }
  }
  EXPECT_TRUE(onsetNcc(a, trimmed, 100, 0).empty());
  EXPECT_TRUE(onsetNcc(a, trimmed, -1, 3).empty());
  EXPECT_TRUE(onsetNcc(a, trimmed, INT64_MIN, 3).empty());
}

TEST(OnsetNcc, ScoresArePearsonCorrelations) {
  // Unrelated files: every candidate's score is the correlation of its overlap (single-precision
  // products against double ones here).
  const FeatureSet a = test::randomFeatures(400, 2), b = test::randomFeatures(300, 3);
  const auto found = onsetNcc(a, b, 200, 5);
  ASSERT_EQ(found.size(), 5u);
  for (const OffsetCandidate& c : found)
    EXPECT_NEAR(c.score, centredPearson(a, b, c.offsetFrames), 1e-6) << c.offsetFrames;
}

TEST(OnsetNcc, OffsetsNeedEnoughOverlap) {
  // Clips cut out of A: their perfect match overlaps A by the clip's length.
  const FeatureSet a = test::randomFeatures(1000, 4);
  struct Clip {
    size_t from, frames;
  } clips[] = {
      {850, 150}, {0, 1000}, {100, 120},  // a clip shorter than 150 frames needs only its own length
  };
  for (const Clip& c : clips) {
    const auto found = onsetNcc(a, test::cutFrames(a, c.from, c.frames), 1000, 1);
    ASSERT_EQ(found.size(), 1u) << c.from;
    EXPECT_EQ(found[0].offsetFrames, static_cast<int64_t>(c.from)) << c.from;
  }
  // A perfect match at the end of A, overlapping it by 149 frames, is never scored.
  FeatureSet b = test::cutFrames(a, 851, 149);
  const FeatureSet other = test::randomFeatures(300, 5);
  b.onset.insert(b.onset.end(), other.onset.begin(), other.onset.end());
  b.energyDb.insert(b.energyDb.end(), other.energyDb.begin(), other.energyDb.end());
  for (const OffsetCandidate& c : onsetNcc(a, b, 1000, 10)) {
    EXPECT_NE(c.offsetFrames, 851);
    EXPECT_LT(c.score, 0.5);
  }
}

TEST(OnsetNcc, NegativeAndUndefinedCorrelationsAreNoCandidates) {
  const FeatureSet a = test::randomFeatures(300, 6);
  // log1p of B's onset mirrors A's: a correlation of -1 at offset 0, the only lag scored.
  FeatureSet mirrored = a;
  for (float& v : mirrored.onset) v = std::expm1(5.0f - std::log1p(v));
  EXPECT_NEAR(centredPearson(a, mirrored, 0), -1.0, 1e-6);
  EXPECT_TRUE(onsetNcc(a, mirrored, 0, 3).empty());
  // A silent file has an onset series without variance.
  FeatureSet silent = a;
  silent.energyDb.assign(silent.energyDb.size(), -100.0f);
  EXPECT_TRUE(onsetNcc(a, silent, 300, 3).empty());
  EXPECT_TRUE(onsetNcc(silent, a, 300, 3).empty());
  EXPECT_TRUE(onsetNcc(a, FeatureSet{}, 300, 3).empty());
  EXPECT_TRUE(onsetNcc(FeatureSet{}, a, 300, 3).empty());
}

}  // namespace
}  // namespace qvl::fp
