#include "fp/fingerprint_scan.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fp/offset_evaluation.h"
#include "support/feature_sets.h"

namespace qvl::fp {
namespace {

// `a`'s frames from `from` on, followed by `unrelated` frames of other random features.
FeatureSet tailThenUnrelated(const FeatureSet& a, size_t from, size_t unrelated) {
  FeatureSet out = test::dropFrames(a, from);
  const FeatureSet other = test::randomFeatures(unrelated, 99);
  const auto append = [](auto& to, const auto& v) { to.insert(to.end(), v.begin(), v.end()); };
  append(out.fingerprints, other.fingerprints);
  append(out.masks, other.masks);
  append(out.energyDb, other.energyDb);
  return out;
}

TEST(FingerprintScan, FindsTheOffsetOfIdenticalBits) {
  const FeatureSet a = test::randomFeatures(3000, 1);
  struct Case {
    const char* name;
    FeatureSet b;
    int64_t offset;
  } cases[] = {
      {"identical", a, 0},
      {"trimmed", test::dropFrames(a, 100), 100},
      {"delayed", test::prependSilence(a, 100), -100},
      {"short clip inside", test::cutFrames(a, 1700, 150), 1700},
  };
  for (const Case& c : cases) {
    const auto found = fingerprintScan(a, c.b, 3, 256);
    ASSERT_EQ(found.size(), 3u) << c.name;
    EXPECT_EQ(found[0].offsetFrames, c.offset) << c.name;
    EXPECT_EQ(found[0].score, 0.5) << c.name;
    // Unrelated random bits differ in about half the bits: far below the match.
    EXPECT_LT(found[0].peakRatio, 0.4) << c.name;
    EXPECT_TRUE(fingerprintScan(a, c.b, 0, 256).empty()) << c.name;
  }
}

TEST(FingerprintScan, OffsetsNeedEnoughOverlap) {
  // B holds A's last `shared` frames, then 300 unrelated ones: the true offset overlaps A by
  // `shared` frames only, against a minimum of 150.
  const FeatureSet a = test::randomFeatures(400, 2);
  for (const size_t shared : {150u, 149u}) {
    const int64_t offset = static_cast<int64_t>(400 - shared);
    const auto found = fingerprintScan(a, tailThenUnrelated(a, 400 - shared, 300), 5, 1000);
    ASSERT_FALSE(found.empty()) << shared;
    if (shared == 150) {
      EXPECT_EQ(found[0].offsetFrames, offset);
      EXPECT_EQ(found[0].score, 0.5);
    } else {
      for (const OffsetCandidate& c : found) {
        EXPECT_NE(c.offsetFrames, offset);
        EXPECT_LT(c.score, 0.25);
      }
    }
  }
  // A clip shorter than 150 frames needs only its own length.
  const FeatureSet clip = test::dropFrames(a, 280);  // 120 frames
  const auto found = fingerprintScan(a, clip, 1, 1000);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offsetFrames, 280);
}

TEST(FingerprintScan, OffsetsNeedFiftyCountedPairs) {
  // Loud frames 0 ... loudFrames - 1: at offset 0 pairs 1 ... loudFrames - 1 pass the gates,
  // at any other offset fewer.
  for (const size_t loudFrames : {51u, 50u}) {
    FeatureSet a = test::randomFeatures(200, 3);
    std::fill(a.energyDb.begin() + static_cast<std::ptrdiff_t>(loudFrames), a.energyDb.end(), -90.0f);
    const auto found = fingerprintScan(a, a, 3, 200);
    if (loudFrames == 51) {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].offsetFrames, 0);
      EXPECT_EQ(found[0].peakRatio, 0);
    } else {
      EXPECT_TRUE(found.empty());
    }
  }
}

TEST(FingerprintScan, SamplesAboutStrideFramesPerOffset) {
  // B is A from frame `trim` on, its bits inverted except in the frames that a step of 10
  // visits from A frame max(trim, 1) on.
  const FeatureSet a = test::randomFeatures(1000, 4);
  struct Case {
    size_t trim, stride;
    bool matched;
  } cases[] = {
      {0, 100, true},                     // overlap 1000, step 10: only intact frames
      {100, 90, true},                    // overlap 900, step 10
      {0, 1000, false},                   // every frame: nine in ten inverted
      {100, 900, false}, {0, 20, false},  // step 50: 20 pairs, too few to score
      {0, 0, false},                      // as 1: one pair per offset
  };
  for (const Case& c : cases) {
    FeatureSet b = test::dropFrames(a, c.trim);
    const size_t firstVisited = std::max<size_t>(c.trim, 1) - c.trim;
    for (size_t t = 0; t < b.fingerprints.size(); ++t)
      if ((t + 10 - firstVisited) % 10 != 0) b.fingerprints[t] = ~b.fingerprints[t];
    const auto found = fingerprintScan(a, b, 1, c.stride);
    const bool matched =
        !found.empty() && found[0].offsetFrames == static_cast<int64_t>(c.trim) && found[0].score == 0.5;
    EXPECT_EQ(matched, c.matched) << c.trim << " " << c.stride;
  }
}

TEST(FingerprintScan, ScoresAsTheBitErrorRateOfTheOverlap) {
  // Sampling every frame, the scan's score is 0.5 minus the rate of the whole overlap, with
  // the same gates, mask mode and reliable-bit minimum.
  for (const int32_t maskMode : {0, 1, 2}) {
    FeatureSet a = test::randomFeatures(600, 5);
    FeatureSet b = test::dropFrames(a, 37);
    for (size_t t = 0; t < b.fingerprints.size(); t += 3) b.fingerprints[t] ^= 0x0F0F0F0Fu;
    for (size_t t = 0; t < a.masks.size(); ++t) a.masks[t] = static_cast<uint32_t>(t * 2654435761u);
    for (size_t t = 0; t < b.masks.size(); ++t) b.masks[t] = static_cast<uint32_t>(t * 40503u);
    a.energyDb[200] = -80.0f;
    a.params.maskMode = maskMode;
    a.params.minReliableBits = 8;
    const auto found = fingerprintScan(a, b, 1, 100000);
    ASSERT_EQ(found.size(), 1u) << maskMode;
    EXPECT_EQ(found[0].offsetFrames, 37) << maskMode;
    EXPECT_DOUBLE_EQ(found[0].score, 0.5 - rangeBer(a, b, 37, 0, 600, nullptr)) << maskMode;
  }
}

TEST(FingerprintScan, EmptyAndDamagedSets) {
  const FeatureSet a = test::randomFeatures(300, 6);
  EXPECT_TRUE(fingerprintScan(a, FeatureSet{}, 3, 100).empty());
  EXPECT_TRUE(fingerprintScan(FeatureSet{}, a, 3, 100).empty());
  EXPECT_TRUE(fingerprintScan(FeatureSet{}, FeatureSet{}, 3, 100).empty());
  // Vectors of other lengths than the fingerprints: only frames every vector reaches count.
  FeatureSet b = a;
  b.masks.resize(200);
  FeatureSet c = a;
  c.energyDb.resize(250);
  const auto found = fingerprintScan(c, b, 1, SIZE_MAX);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offsetFrames, 0);
}

}  // namespace
}  // namespace qvl::fp
