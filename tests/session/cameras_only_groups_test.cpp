#include "session/cameras_only_groups.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::session {
namespace {

using sync::OffsetPrecision;
using sync::PlacementDecision;
using sync::SyncStatus;

CameraOnlyClip clip(const char* path, const char* label, double duration, std::optional<double> timecode = {}) {
  return {path, label, true, duration, timecode, ""};
}

sync::SyncResult pairResult(double offsetSeconds, double support, SyncStatus status = SyncStatus::verified) {
  sync::SyncResult r;
  r.status = status;
  r.hasOffset = true;
  r.offsetSeconds = offsetSeconds;
  r.support = support;
  return r;
}

struct Grouped {
  SessionResult result;
  CameraOnlyStats stats;
};

Grouped group(const std::vector<CameraOnlyClip>& clips, const CameraPairResults& pairs) {
  Grouped g;
  groupCameraClips(clips, cameraLabelOrder(clips), pairs, g.result, g.stats);
  return g;
}

// The placed result of the clip with this file name.
const ClipRun& run(const Grouped& g, const std::string& name) {
  for (const ClipRun& r : g.result.clips)
    if (r.placement.clip == name) return r;
  throw std::runtime_error("no result for " + name);
}

double at(const Grouped& g, const std::string& name) { return run(g, name).placement.devicePosition.value_or(-1e9); }

TEST(CameraGroups, OneLinkOrNone) {
  const struct {
    double offset;
    SyncStatus status;
    double a, b;  // expected positions
    PlacementDecision decision;
    int storyUnit;
    int32_t matches, soundGroups, storyUnits;
  } cases[] = {
      {12.5, SyncStatus::verified, 0, 12.5, PlacementDecision::placed, 1, 1, 1, 1},
      {-3, SyncStatus::reliable, 3, 0, PlacementDecision::placed, 1, 1, 1, 1},
      // No link: recording order, the second unit 5 s after the end of the first.
      {12.5, SyncStatus::weakMatch, 0, 15, PlacementDecision::placedByOrder, -1, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    CameraOnlyClip silent = clip("/card/C_0001.mov", "V3", 0);
    silent.prepared = false;
    silent.error = "No audio stream in the file";
    const Grouped g = group({clip("/card/A_0001.mov", "V1", 10), clip("/card/B_0001.mov", "V2", 20), silent},
                            {{{0, 1}, pairResult(c.offset, 0.9, c.status)}});
    ASSERT_EQ(g.result.clips.size(), 2u);
    EXPECT_NEAR(at(g, "A_0001.mov"), c.a, 1e-9);
    EXPECT_NEAR(at(g, "B_0001.mov"), c.b, 1e-9);
    for (const ClipRun& r : g.result.clips) {
      EXPECT_EQ(r.placement.decision, c.decision);
      EXPECT_EQ(r.storyUnit, c.storyUnit);
      EXPECT_EQ(r.single, c.decision == PlacementDecision::placedByOrder);
      EXPECT_EQ(r.soundGroup, c.soundGroups ? 0 : -1);
      EXPECT_EQ(r.placement.precision,
                c.decision == PlacementDecision::placed ? OffsetPrecision::sample : OffsetPrecision::none);
    }
    EXPECT_EQ(g.stats.matches, c.matches);
    EXPECT_EQ(g.stats.soundGroups, c.soundGroups);
    EXPECT_EQ(g.stats.storyUnits, c.storyUnits);
    EXPECT_EQ(g.result.warnings, std::vector<std::string>{"/card/C_0001.mov: No audio stream in the file"});
    ASSERT_EQ(g.result.skipped.size(), 1u);
    EXPECT_TRUE(g.result.skipped[0].noAudio);
    EXPECT_EQ(g.result.skipped[0].label, "V3");
  }
}

// Camera A's clip 0002 may start at most 1 s before the end of its clip 0001.
TEST(CameraGroups, JoinsKeepEachCamerasClipOrder) {
  const struct {
    double beforeEnd;  // how long before the end of A_0001 the link puts A_0002
    int32_t refused;
  } cases[] = {{3, 1}, {0.5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.beforeEnd);
    // B starts 2 s before A_0001; A_0002 is linked to B only.
    const double a2 = 10 - c.beforeEnd;
    const Grouped g =
        group({clip("/a/A_0001.mov", "V1", 10), clip("/a/A_0002.mov", "V1", 10), clip("/b/B_0001.mov", "V2", 30)},
              {{{0, 2}, pairResult(-2, 0.9)}, {{1, 2}, pairResult(-2 - a2, 0.8)}});
    EXPECT_EQ(g.stats.mergesRefused, c.refused);
    EXPECT_EQ(g.stats.matches, 2);
    EXPECT_NEAR(at(g, "A_0001.mov"), 2, 1e-9);
    EXPECT_NEAR(at(g, "B_0001.mov"), 0, 1e-9);
    if (c.refused) {
      // Laid out after the group it could not join: 30 s of group, then 5 s.
      EXPECT_NEAR(at(g, "A_0002.mov"), 35, 1e-9);
      EXPECT_EQ(run(g, "A_0002.mov").placement.decision, PlacementDecision::placedByOrder);
      EXPECT_EQ(g.stats.storyUnits, 2);
    } else {
      EXPECT_NEAR(at(g, "A_0002.mov"), 2 + a2, 1e-9);
      EXPECT_EQ(run(g, "A_0002.mov").placement.decision, PlacementDecision::placed);
      EXPECT_EQ(g.stats.storyUnits, 1);
    }
  }
}

TEST(CameraGroups, LinksThatDoNotAddUpAreDoubted) {
  const struct {
    double miss;
    PlacementDecision ends;  // of P and R
    int32_t disagreeing;
  } cases[] = {{0.3, PlacementDecision::orderConflict, 1}, {0.05, PlacementDecision::placed, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.miss);
    const Grouped g =
        group({clip("/p/P.mov", "V1", 60), clip("/q/Q.mov", "V2", 60), clip("/r/R.mov", "V3", 60)},
              {{{0, 1}, pairResult(10, 0.9)}, {{1, 2}, pairResult(5, 0.8)}, {{0, 2}, pairResult(15 + c.miss, 0.7)}});
    EXPECT_EQ(g.stats.disagreeing, c.disagreeing);
    EXPECT_EQ(run(g, "P.mov").placement.decision, c.ends);
    EXPECT_EQ(run(g, "Q.mov").placement.decision, PlacementDecision::placed);
    EXPECT_EQ(run(g, "R.mov").placement.decision, c.ends);
    EXPECT_NEAR(at(g, "R.mov"), 15, 1e-9);
  }
}

// Camera C1's clips in the main group say how its timecode relates to the time line; a clip
// without shared sound then goes where its timecode puts it, if most of the camera's clips agree.
TEST(CameraGroups, CameraTimecodeOffsetNeedsSixtyPercent) {
  const struct {
    std::vector<double> positionMinusTimecode;
    bool accepted;
  } cases[] = {{{0, 0.5, 1, 10, 20}, true}, {{0, 0.5, 1, 10, 20, 30}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.positionMinusTimecode.size());
    static const char* kNames[] = {"/c/C1_0001.mov", "/c/C1_0002.mov", "/c/C1_0003.mov",
                                   "/c/C1_0004.mov", "/c/C1_0005.mov", "/c/C1_0006.mov"};
    std::vector<CameraOnlyClip> clips;
    const int m = static_cast<int>(c.positionMinusTimecode.size());
    for (int k = 0; k < m; ++k) clips.push_back(clip(kNames[k], "V1", 10, 100.0 * k - c.positionMinusTimecode[k]));
    clips.push_back(clip("/b/B_0001.mov", "V2", 1000));
    clips.push_back(clip("/c/C1_0009.mov", "V1", 10, 2000));
    CameraPairResults pairs;
    for (int k = 0; k < m; ++k) pairs[{k, m}] = pairResult(-100.0 * k, 0.9 - 0.01 * k);

    const Grouped g = group(clips, pairs);
    EXPECT_EQ(g.stats.timecodeUsed, c.accepted);
    const ClipRun& lone = run(g, "C1_0009.mov");
    EXPECT_EQ(lone.placement.byTime, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(lone.placement.decision, PlacementDecision::placed);
      EXPECT_EQ(lone.placement.note, "placed by recording time (no shared audio)");
      EXPECT_NEAR(*lone.placement.devicePosition, 2000.5, 1e-9);
      EXPECT_EQ(g.stats.storyUnits, 1);
    } else {
      EXPECT_EQ(lone.placement.decision, PlacementDecision::placedByOrder);
      EXPECT_EQ(g.stats.storyUnits, 2);
    }
    EXPECT_NEAR(at(g, "C1_0003.mov"), 200, 1e-9);
  }
}

// B_0001 holds a piece of music played twice: it matches A_0001 where it was recorded and A_0003
// where the music was played again. Neither link may join it with confidence; it goes in review
// at the place that keeps camera B's clip order, and the wrong place blocks no other join.
TEST(CameraGroups, SoundMatchingInTwoPlacesIsReviewed) {
  const Grouped g =
      group({clip("/a/A_0001.mov", "V1", 100), clip("/a/A_0003.mov", "V1", 100), clip("/b/B_0001.mov", "V2", 30),
             clip("/b/B_0002.mov", "V2", 40), clip("/c/C_0001.mov", "V3", 100)},
            {{{0, 4}, pairResult(60, 2.0)},
             {{1, 2}, pairResult(40, 0.9)},  // the second play, at 180
             {{0, 2}, pairResult(40, 0.8)},  // where it was recorded, at 40
             {{1, 3}, pairResult(10, 0.7)},
             {{1, 4}, pairResult(-80, 0.5)}});
  EXPECT_NEAR(at(g, "C_0001.mov"), 60, 1e-9);
  EXPECT_NEAR(at(g, "A_0003.mov"), 140, 1e-9);
  EXPECT_NEAR(at(g, "B_0002.mov"), 150, 1e-9);
  EXPECT_EQ(run(g, "B_0002.mov").placement.decision, PlacementDecision::placed);
  const ClipRun& repeated = run(g, "B_0001.mov");
  EXPECT_EQ(repeated.placement.decision, PlacementDecision::needsReview);
  EXPECT_EQ(repeated.placement.precision, OffsetPrecision::none);
  EXPECT_NEAR(*repeated.placement.devicePosition, 40, 1e-9);
  ASSERT_TRUE(repeated.placement.alternativePosition);
  EXPECT_NEAR(*repeated.placement.alternativePosition, 180, 1e-9);
  EXPECT_EQ(repeated.placement.note,
            "2 places in the other cameras' sound with comparable support (0.80 vs 0.90; repeated content?)");
  EXPECT_EQ(g.stats.soundGroups, 1);
  EXPECT_EQ(g.stats.disagreeing, 0);
}

// One camera records one clip at a time: a clip's timecode that falls on a clip sound placed on the
// same camera does not move it there.
TEST(CameraGroups, TimecodeDoesNotPlaceOverASoundPlacedClip) {
  const struct {
    double timecode;  // of the clip without shared sound; C1_0002 lies at 100–110 s
    bool byTime;
  } cases[] = {{105, false}, {109.5, true}, {150, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timecode);
    const Grouped g =
        group({clip("/c/C1_0001.mov", "V1", 10, 0), clip("/c/C1_0002.mov", "V1", 10, 100),
               clip("/c/C1_0003.mov", "V1", 10, 200), clip("/b/B_0001.mov", "V2", 1000),
               clip("/c/C1_0009.mov", "V1", 10, c.timecode)},
              {{{0, 3}, pairResult(0, 0.9)}, {{1, 3}, pairResult(-100, 0.8)}, {{2, 3}, pairResult(-200, 0.7)}});
    const sync::ClipPlacement& lone = run(g, "C1_0009.mov").placement;
    EXPECT_EQ(lone.byTime, c.byTime);
    if (c.byTime) {
      EXPECT_NEAR(*lone.devicePosition, c.timecode, 1e-9);
      EXPECT_EQ(lone.decision, PlacementDecision::placed);
    } else {
      EXPECT_EQ(lone.decision, PlacementDecision::placedByOrder);
      EXPECT_EQ(lone.note,
                "no shared audio with the other cameras: placed in recording order; not placed by recording time: it "
                "falls on C1_0002.mov, which sound placed on the same camera");
      EXPECT_GE(*lone.devicePosition, 1000 + 5 - 1e-9);
    }
    EXPECT_EQ(run(g, "C1_0002.mov").placement.decision, PlacementDecision::placed);
  }
}

}  // namespace
}  // namespace qvl::session
