#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fp/landmark_vote.h"
#include "support/feature_sets.h"
#include "sync/candidate_list.h"
#include "sync/fingerprint_check.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

TEST(CandidateList, OffsetsWithinTwoFramesMergeIntoTheFirst) {
  CandidateList list;
  list.add({{100, 8.0, 0.5}, {300, 2.0, 0.0}}, "landmarks");
  list.add({{102, 0.9, 0.1}}, "onset-phat");
  list.add({{103, 4.0, 0.25}, {98, 3.0, 0.0}}, "envelope");
  EXPECT_EQ(list.offsets, (std::vector<int64_t>{100, 300, 103}));
  ASSERT_EQ(list.infos.size(), 3u);
  EXPECT_EQ(list.infos[0].source, "landmarks+onset-phat+envelope");  // 98 is within 2 of 100
  EXPECT_EQ(list.infos[2].source, "envelope");                       // 103 is 3 from 100
  // The first of a measure keeps its own peak ratio, the others rate against the first's score.
  EXPECT_EQ(list.infos[0].peakRatio, 0.5);
  EXPECT_EQ(list.infos[1].peakRatio, 0.25);
  EXPECT_EQ(list.infos[2].peakRatio, 0.25);
  EXPECT_EQ(list.infos[1].score, 2.0);
  EXPECT_EQ(list.infos[1].evidence, -1);
  EXPECT_EQ(list.infos[1].fpMedianBer, 0.5);
  // Each proposer adds the offset's score relative to that measure's best.
  EXPECT_EQ(list.proposal, (std::vector<double>{1 + 1 + 0.75, 0.25, 1}));
}

// Features without a reliable bit: no segment is ever evaluated, at any offset.
fp::FeatureSet withoutReliableBits(fp::FeatureSet s) {
  std::fill(s.masks.begin(), s.masks.end(), 0u);
  return s;
}

TEST(FingerprintCheck, AnOffsetNoNeighbourCanJudgeStaysWhereProposed) {
  const fp::FeatureSet a = test::randomFeatures(1000, 1);
  const fp::FeatureSet b = test::dropFrames(a, 300);
  const fp::OffsetEvaluation found = checkOffset(a, b, 301, 156, 0.3);
  EXPECT_EQ(found.offsetFrames, 300);  // the neighbour that matches
  EXPECT_EQ(found.matched, 4);

  const fp::OffsetEvaluation unknown = checkOffset(withoutReliableBits(a), withoutReliableBits(b), 301, 156, 0.3);
  EXPECT_EQ(unknown.offsetFrames, 301);
  EXPECT_EQ(unknown.evaluated, 0);
  EXPECT_EQ(unknown.segments.size(), 4u);
}

fp::OffsetEvaluation checked(int evaluated, int matched, double ber) {
  fp::OffsetEvaluation e;
  for (int i = 0; i < evaluated; ++i) {
    fp::SegmentMatch s;
    s.frames = 156;
    s.ber = i < matched ? 0.1 : ber;
    s.evaluated = true;
    s.matched = i < matched;
    e.segments.push_back(s);
  }
  e.evaluated = evaluated;
  e.matched = matched;
  e.medianBer = evaluated > 0 ? ber : 0.5;
  return e;
}

// Matched candidates first; then those the fingerprints could not judge, by how strongly they
// were proposed; then those they judged and found wanting, by their rate.
TEST(FingerprintCheck, UnknownCandidatesGoBeforeDisprovedOnes) {
  const std::vector<fp::OffsetEvaluation> evaluations{checked(2, 0, 0.45), checked(0, 0, 0.5), checked(3, 1, 0.35),
                                                      checked(0, 0, 0.5), checked(2, 0, 0.40)};
  const std::vector<double> proposal{3.0, 0.5, 0.1, 2.0, 1.0};
  EXPECT_EQ(fingerprintOrder(evaluations, proposal, 0.3), (std::vector<size_t>{2, 3, 1, 4, 0}));
}

PreparedMedia media(fp::FeatureSet features, const std::string& path = "/nonexistent/x.wav") {
  PreparedMedia m;
  m.path = path;
  m.features = std::move(features);
  m.stream.sampleRate = 48000;
  m.channels = {8000, audio::ChannelMode::sources, 0, {{0, 0, 1.0f}}};
  m.channelsText = "s0c0";
  return m;
}

TEST(ScreenPair, FindsAnExcerptAndRefusesEmptySets) {
  const SyncEngine engine{SyncOptions{}};
  const fp::FeatureSet a = test::randomFeatures(3000, 1);
  const ScreenResult found = engine.screenPair(media(a), media(test::dropFrames(a, 700)));
  EXPECT_TRUE(found.found);
  EXPECT_DOUBLE_EQ(found.offsetSeconds, 700 * 0.032);
  EXPECT_EQ(found.matched, found.evaluated);
  EXPECT_EQ(found.evaluated, 15);  // 14 whole segments and a last piece of 116 frames

  const ScreenResult empty = engine.screenPair(media(a), media(fp::FeatureSet{}));
  EXPECT_FALSE(empty.found);
  EXPECT_EQ(empty.offsetSeconds, 0);
  EXPECT_EQ(empty.evaluated, 0);
}

// No segment matches anywhere: the first evaluated offset (first candidate less one frame)
// keeps its support of 0, which beats the starting -1.
TEST(ScreenPair, WithoutAnyMatchTheFirstEvaluatedOffsetStays) {
  const SyncEngine engine{SyncOptions{}};
  const fp::FeatureSet a = test::randomFeatures(2000, 1), b = test::randomFeatures(2000, 2);
  const auto votes = fp::landmarkVote(a, b, 5, 50);
  ASSERT_FALSE(votes.empty());
  const ScreenResult r = engine.screenPair(media(a), media(b));
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.matched, 0);
  EXPECT_DOUBLE_EQ(r.offsetSeconds, static_cast<double>(votes[0].offsetFrames - 1) * 0.032);
}

// Without a reliable bit nothing can be judged by fingerprints: the screen passes the pair on at
// its most strongly proposed offset instead of calling it unrelated.
TEST(ScreenPair, AnUnjudgedOffsetIsPassedOnToTheFullMatch) {
  const SyncEngine engine{SyncOptions{}};
  const fp::FeatureSet a = withoutReliableBits(test::randomFeatures(3000, 1));
  const ScreenResult r = engine.screenPair(media(a), media(test::dropFrames(a, 700)));
  EXPECT_TRUE(r.found);
  EXPECT_DOUBLE_EQ(r.offsetSeconds, 700 * 0.032);
  EXPECT_EQ(r.matched, 0);
  EXPECT_EQ(r.evaluated, 0);
}

// Unrelated files whose fingerprints can judge nothing: their landmarks agree on no offset, so
// the pair is not worth a full match.
TEST(ScreenPair, AnUnjudgedPairWithoutAgreeingLandmarksIsNotMatched) {
  const SyncEngine engine{SyncOptions{}};
  const fp::FeatureSet a = withoutReliableBits(test::randomFeatures(3000, 1));
  const fp::FeatureSet b = withoutReliableBits(test::randomFeatures(3000, 2));
  ASSERT_FALSE(fp::landmarkVote(a, b, 5, 50).empty());
  const ScreenResult r = engine.screenPair(media(a), media(b));
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.matched, 0);
}

TEST(SyncPair, EmptyFeaturesAndUnreadableFilesFail) {
  const SyncEngine engine{SyncOptions{}};
  const fp::FeatureSet a = test::randomFeatures(3000, 1);
  const SyncResult empty = engine.syncPair(media(a), media(fp::FeatureSet{}), nullptr);
  EXPECT_EQ(empty.status, SyncStatus::failed);
  EXPECT_EQ(empty.explanation, "empty feature set");
  EXPECT_EQ(empty.timeBase, Rational(1, 48000));
  EXPECT_EQ(empty.channelsOther, "s0c0");
  EXPECT_FALSE(empty.hasOffset);

  const SyncResult gone = engine.syncPair(media(a), media(test::dropFrames(a, 300)), nullptr);
  EXPECT_EQ(gone.status, SyncStatus::failed);
  EXPECT_EQ(gone.explanation.rfind("cannot reopen media for refinement: ", 0), 0u) << gone.explanation;
  EXPECT_GT(gone.explanation.size(), std::string("cannot reopen media for refinement: ").size());
  ASSERT_FALSE(gone.candidates.empty());
  EXPECT_EQ(gone.candidates[0].offsetFrames, 300);
  EXPECT_EQ(gone.candidates[0].fpMatched, 2700 / 156);
  EXPECT_FALSE(gone.hasOffset);
}

}  // namespace
}  // namespace qvl::sync
