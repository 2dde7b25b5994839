#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fp/envelope_correlation.h"
#include "fp/feature_extractor.h"
#include "fp/landmark_vote.h"
#include "fp/offset_candidate.h"
#include "fp/onset_correlation.h"
#include "support/feature_sets.h"

namespace qvl::fp {
namespace {

using Measure = std::function<std::vector<OffsetCandidate>(const FeatureSet&, const FeatureSet&, size_t)>;

struct NamedMeasure {
  std::string name;
  Measure run;
};

std::vector<NamedMeasure> measures() {
  return {
      {"landmarks", [](const FeatureSet& a, const FeatureSet& b, size_t n) { return landmarkVote(a, b, n, 50); }},
      {"onset-phat",
       [](const FeatureSet& a, const FeatureSet& b, size_t n) { return onsetCorrelation(a, b, n, true); }},
      {"onset-plain",
       [](const FeatureSet& a, const FeatureSet& b, size_t n) { return onsetCorrelation(a, b, n, false); }},
      {"envelope",
       [](const FeatureSet& a, const FeatureSet& b, size_t n) { return multibandEnvelopeCorrelation(a, b, n); }},
  };
}

// A set with no frames but hand-placed landmarks, and the frame count the vote needs.
FeatureSet landmarksOnly(size_t frames, std::vector<Landmark> landmarks) {
  FeatureSet s;
  s.fingerprints.assign(frames, 0);
  s.landmarks = std::move(landmarks);
  return s;
}

TEST(TopPeaks, RanksPeaksApartAndRatesThemAgainstTheNext) {
  // Offsets -5 ... 5; peaks 6 at 0, 3 at -4, 2 at 5; the 4 at 1 lies within 3 of the best.
  const std::vector<double> scores{0, 3, 0, 0, 0, 6, 4, 0, 0, 0, 2};
  const auto all = topPeaks(scores, -5, 5, 3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].offsetFrames, 0);
  EXPECT_EQ(all[1].offsetFrames, -4);
  EXPECT_EQ(all[2].offsetFrames, 5);
  EXPECT_EQ(all[0].peakRatio, 0.5);
  EXPECT_EQ(all[1].peakRatio, 2.0 / 3.0);
  EXPECT_EQ(all[2].peakRatio, 0);
  // Cut after two: the last one's ratio refers to the first left out.
  const auto two = topPeaks(scores, -5, 2, 3);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].peakRatio, 2.0 / 3.0);
  EXPECT_TRUE(topPeaks(scores, -5, 0, 3).empty());
  EXPECT_TRUE(topPeaks({}, 0, 3, 3).empty());
}

TEST(TopPeaks, OnlyPositiveScoresAndEqualScoresByOffset) {
  EXPECT_TRUE(topPeaks({-1.0, std::nan(""), 0.0, -0.0}, 0, 3, 0).empty());
  const auto equal = topPeaks({1, 1, 1}, 10, 3, 0);
  ASSERT_EQ(equal.size(), 3u);
  EXPECT_EQ(equal[0].offsetFrames, 10);
  EXPECT_EQ(equal[1].offsetFrames, 11);
  EXPECT_EQ(equal[2].offsetFrames, 12);
  EXPECT_EQ(equal[0].peakRatio, 1.0);
}

TEST(CandidateOffsets, IdenticalSetsGiveOffsetZero) {
  const FeatureSet a = test::randomFeatures(3000, 1);
  for (const NamedMeasure& m : measures()) {
    const auto found = m.run(a, a, 3);
    ASSERT_FALSE(found.empty()) << m.name;
    EXPECT_EQ(found[0].offsetFrames, 0) << m.name;
    EXPECT_GT(found[0].score, 0) << m.name;
  }
}

// B as A without its first 100 frames lies at +100; B as A behind 100 silent frames at -100.
void expectTrimmedAndDelayed(const FeatureSet& a, const FeatureSet& trimmed, const FeatureSet& delayed) {
  for (const NamedMeasure& m : measures()) {
    const auto later = m.run(a, trimmed, 5);
    ASSERT_FALSE(later.empty()) << m.name;
    EXPECT_EQ(later[0].offsetFrames, 100) << m.name;
    const auto earlier = m.run(a, delayed, 5);
    ASSERT_FALSE(earlier.empty()) << m.name;
    EXPECT_EQ(earlier[0].offsetFrames, -100) << m.name;
    EXPECT_TRUE(m.run(a, trimmed, 0).empty()) << m.name;
  }
}

TEST(CandidateOffsets, TrimmedAndDelayedCopiesOfHandMadeFeatures) {
  const FeatureSet a = test::randomFeatures(9375, 2);
  const FeatureSet trimmed = test::dropFrames(a, 100);
  const FeatureSet delayed = test::prependSilence(a, 100);
  expectTrimmedAndDelayed(a, trimmed, delayed);
  // The whitened onset correlation of a perfect match is close to 1.
  EXPECT_NEAR(onsetCorrelation(a, trimmed, 1, true)[0].score, 1.0, 0.1);
}

// Notes of random pitch, length and level over faint noise, at 8000 Hz.
std::vector<float> notes(double seconds, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<float> noise(0.0f, 0.003f);
  std::vector<float> signal(static_cast<size_t>(seconds * 8000));
  for (float& x : signal) x = noise(random);
  for (size_t start = 0; start < signal.size();) {
    const size_t length = 400 + static_cast<size_t>(unit(random) * 2800);
    const double hz = 200 * std::pow(3500.0 / 200, unit(random));
    const double level = 0.05 + 0.4 * unit(random);
    for (size_t k = 0; k < length && start + k < signal.size(); ++k) {
      const double fade = std::min(1.0, std::min(k, length - k) / 80.0);
      const double phase = 2 * std::numbers::pi * hz * static_cast<double>(k) / 8000;
      signal[start + k] += static_cast<float>(level * fade * (std::sin(phase) + 0.4 * std::sin(2 * phase)));
    }
    start += length / 2 + static_cast<size_t>(unit(random) * length);
  }
  return signal;
}

FeatureSet extract(const std::vector<float>& signal) {
  FeatureExtractor extractor(FeatureParams{});
  extractor.push(signal.data(), signal.size());
  return extractor.finish();
}

// The same on features the extractor makes of a generated 5-minute recording.
TEST(CandidateOffsets, TrimmedAndDelayedCopiesOfARecording) {
  const std::vector<float> signal = notes(300, 9);
  const size_t hundredFrames = 100 * 256;
  const FeatureSet a = extract(signal);
  const FeatureSet trimmed = extract(std::vector<float>(signal.begin() + hundredFrames, signal.end()));
  std::vector<float> delayedSignal(hundredFrames, 0.0f);
  delayedSignal.insert(delayedSignal.end(), signal.begin(), signal.end());
  const FeatureSet delayed = extract(delayedSignal);
  ASSERT_GT(a.landmarks.size(), 10000u);  // the notes give the extractor peaks to pair
  expectTrimmedAndDelayed(a, trimmed, delayed);
}

// A reference's transforms kept for its pairs must give exactly what a pair computing them afresh
// gets, whatever transform size each other file's length calls for, and be made once per size.
TEST(CandidateOffsets, KeptTransformsChangeNoCandidate) {
  const FeatureSet reference = test::randomFeatures(3000, 21);
  KeptTransforms kept;
  const auto expectSame = [](const std::vector<OffsetCandidate>& fresh, const std::vector<OffsetCandidate>& reused,
                             size_t from) {
    ASSERT_EQ(fresh.size(), reused.size()) << from;
    for (size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(fresh[i].offsetFrames, reused[i].offsetFrames) << from;
      EXPECT_EQ(fresh[i].score, reused[i].score) << from;
    }
  };
  for (const size_t from : {2200, 100, 2900, 150}) {
    const FeatureSet other = test::dropFrames(reference, from);
    for (const bool phat : {true, false})
      expectSame(onsetCorrelation(reference, other, 3, phat), onsetCorrelation(reference, other, 3, phat, &kept), from);
    expectSame(multibandEnvelopeCorrelation(reference, other, 3),
               multibandEnvelopeCorrelation(reference, other, 3, &kept), from);
  }
  // 3000 + 800 frames and 3000 + 2900 frames need 4096 and 8192 points: both sizes were made,
  // for the onset and each of the six envelope bands.
  int made = 0;
  const auto series = [&] {
    ++made;
    return std::vector<float>{};
  };
  kept.at(KeptTransforms::Series::onsets, 0, 4096, series);
  kept.at(KeptTransforms::Series::bandLevels, 0, 8192, series);
  kept.at(KeptTransforms::Series::bandLevels, 5, 4096, series);
  EXPECT_EQ(made, 0);
  kept.at(KeptTransforms::Series::onsets, 0, 16384, series);
  kept.at(KeptTransforms::Series::bandLevels, 6, 8192, series);
  EXPECT_EQ(made, 2);
}

// The correlations of whole files stop at a set token with nothing: a cancelled run does not
// wait for their transforms. An unset token changes nothing.
TEST(CandidateOffsets, WholeFileCorrelationsStopAtASetToken) {
  const FeatureSet reference = test::randomFeatures(3000, 5);
  const FeatureSet other = test::dropFrames(reference, 700);
  CancellationToken unset, cancelled;
  cancelled.cancelled = true;
  const std::vector<OffsetCandidate> onset = onsetCorrelation(reference, other, 3, true);
  ASSERT_FALSE(onset.empty());
  EXPECT_EQ(onset[0].offsetFrames, 700);
  EXPECT_EQ(onsetCorrelation(reference, other, 3, true, nullptr, &unset)[0].score, onset[0].score);
  KeptTransforms kept;
  EXPECT_TRUE(onsetCorrelation(reference, other, 3, true, &kept, &cancelled).empty());
  EXPECT_TRUE(multibandEnvelopeCorrelation(reference, other, 3, &kept, &cancelled).empty());
  // Nothing half made is kept for the next pair.
  EXPECT_EQ(onsetCorrelation(reference, other, 3, true, &kept)[0].score, onset[0].score);
}

TEST(CandidateOffsets, TooShortOrMalformedSetsGiveNothing) {
  const FeatureSet a = test::randomFeatures(500, 3);
  const FeatureSet one = test::randomFeatures(1, 4);
  const FeatureSet empty;
  for (const NamedMeasure& m : measures()) {
    EXPECT_TRUE(m.run(a, empty, 3).empty()) << m.name;
    EXPECT_TRUE(m.run(empty, a, 3).empty()) << m.name;
  }
  EXPECT_TRUE(onsetCorrelation(a, one, 3, true).empty());
  EXPECT_TRUE(multibandEnvelopeCorrelation(one, a, 3).empty());
  FeatureSet ragged = a;
  ragged.envelope.pop_back();
  EXPECT_TRUE(multibandEnvelopeCorrelation(a, ragged, 3).empty());
  EXPECT_TRUE(multibandEnvelopeCorrelation(ragged, a, 3).empty());
}

TEST(LandmarkVote, HashesCommonerThanMaxRunAreSkipped) {
  // Hash 7 appears `countA` times in A (frame 100) and `countB` times in B (frame 20): its
  // votes all land on +80. Hash 9 casts a single vote on +30.
  struct Case {
    int countA, countB;
    bool votes;
  } cases[] = {{50, 1, true}, {51, 1, false}, {1, 50, true}, {1, 51, false}};
  for (const Case& c : cases) {
    std::vector<Landmark> la(static_cast<size_t>(c.countA), Landmark{7, 100});
    std::vector<Landmark> lb(static_cast<size_t>(c.countB), Landmark{7, 20});
    la.push_back({9, 40});
    lb.push_back({9, 10});
    const auto found = landmarkVote(landmarksOnly(200, la), landmarksOnly(200, lb), 1, 50);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].offsetFrames, c.votes ? 80 : 30) << c.countA << " " << c.countB;
    EXPECT_EQ(found[0].score, c.votes ? std::max(c.countA, c.countB) : 1) << c.countA << " " << c.countB;
  }
}

TEST(LandmarkVote, EqualPeaksCloserThanFourFramesMerge) {
  // Five votes each at +20 and at +20 + gap; smoothing spreads half a vote to each side.
  const auto vote = [](int gap, size_t topN) {
    std::vector<Landmark> la, lb;
    for (uint32_t h = 1; h <= 5; ++h) la.push_back({h, 30}), lb.push_back({h, 10});
    for (uint32_t h = 11; h <= 15; ++h) la.push_back({h, 30 + gap}), lb.push_back({h, 10});
    return landmarkVote(landmarksOnly(100, la), landmarksOnly(100, lb), topN, 50);
  };
  const auto apart3 = vote(3, 5);
  ASSERT_EQ(apart3.size(), 2u);
  EXPECT_EQ(apart3[0].offsetFrames, 20);
  EXPECT_EQ(apart3[0].score, 5);
  EXPECT_EQ(apart3[1].offsetFrames, 24);  // the shoulder of +23, not the peak
  EXPECT_EQ(apart3[1].score, 2.5);

  const auto apart4 = vote(4, 5);
  ASSERT_EQ(apart4.size(), 2u);
  EXPECT_EQ(apart4[0].offsetFrames, 20);
  EXPECT_EQ(apart4[1].offsetFrames, 24);
  EXPECT_EQ(apart4[1].score, 5);
  EXPECT_EQ(apart4[0].peakRatio, 1.0);
  EXPECT_EQ(apart4[1].peakRatio, 0);
  const auto first = vote(4, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].peakRatio, 1.0);
}

TEST(LandmarkVote, FramesOutsideTheFilesCastNoVote) {
  // A damaged cache could state anchor frames beyond the frame count.
  const FeatureSet a = landmarksOnly(10, {{5, 1000000}, {6, -1000000}, {8, 4}});
  const FeatureSet b = landmarksOnly(10, {{5, -1000000}, {6, 1000000}, {8, 2}});
  const auto found = landmarkVote(a, b, 3, 50);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].offsetFrames, 2);
}

TEST(NormalizedOnset, QuietFramesAreZeroBeforeTheMeanIsRemoved) {
  FeatureSet s;
  const float e1 = static_cast<float>(std::exp(1.0) - 1);  // log1p gives 1
  s.onset = {e1, e1, 3.0f, 0.0f};
  s.energyDb = {-20.0f, -75.0f, -75.5f, -90.0f};
  const std::vector<float> v = normalizedOnset(s);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(v[0], 0.5f, 1e-6);
  EXPECT_NEAR(v[1], 0.5f, 1e-6);  // exactly at the floor counts as loud
  EXPECT_NEAR(v[2], -0.5f, 1e-6);
  EXPECT_NEAR(v[3], -0.5f, 1e-6);
  // Missing energy values count as silent.
  s.energyDb.resize(1);
  const std::vector<float> w = normalizedOnset(s);
  EXPECT_NEAR(w[0], 0.75f, 1e-6);
  EXPECT_NEAR(w[1], -0.25f, 1e-6);
}

TEST(EnvelopeCorrelation, ShortOverlapsNeverScore) {
  // 400 frames of A against 300 of B: lags with less than 150 frames overlap score 0 even
  // though a copy of B's start sits at A's very end.
  FeatureSet a = test::randomFeatures(400, 5);
  const FeatureSet b = test::randomFeatures(300, 6);
  std::copy(b.envelope.begin(), b.envelope.begin() + 6 * 100, a.envelope.end() - 6 * 100);
  for (const OffsetCandidate& c : multibandEnvelopeCorrelation(a, b, 50)) {
    EXPECT_GE(std::min<int64_t>(c.offsetFrames + 300, 400) - std::max<int64_t>(c.offsetFrames, 0), 150);
  }
}

}  // namespace
}  // namespace qvl::fp
