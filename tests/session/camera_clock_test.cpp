#include "session/camera_clock.h"

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace qvl::session {
namespace {

using D = sync::PlacementDecision;

// One camera's clips; each sound-placed clip at `position` with a clock of position + its offset.
struct Camera {
  SessionResult result;
  std::map<std::filesystem::path, CameraClock> clocks;

  ClipRun& add(const std::string& name, std::optional<double> position, D decision, CameraClock clock,
               const std::string& label = "V1") {
    ClipRun& clip = result.clips.emplace_back();
    clip.path = name;
    clip.label = label;
    clip.duration = 30;
    clip.placement.devicePosition = position;
    clip.placement.decision = decision;
    clocks[clip.path] = clock;
    return clip;
  }
  void placedWithTimecode(double position, double offset, const std::string& label = "V1") {
    add("c" + std::to_string(result.clips.size()), position, D::placed, {position + offset, {}, {}}, label);
  }
};

TEST(WrapDay, IntoHalfOpenDay) {
  const std::vector<std::pair<double, double>> cases = {
      {0, 0}, {43200, 43200}, {-43200, 43200}, {43201, -43199}, {86399 - 0.0, -1}, {1 - 2.0, -1}, {-86400 * 3 - 5, -5},
  };
  for (const auto& [x, wrapped] : cases) EXPECT_DOUBLE_EQ(wrapDay(x), wrapped) << x;
}

TEST(PlaceByCameraClock, CalibratesOnTheAgreeingMajority) {
  Camera camera;
  const double offsets[] = {600.0, 600.5, 599.2, 601.9, 600.1, 900.0};
  for (int i = 0; i < 6; ++i) camera.placedWithTimecode(100.0 * i, offsets[i]);
  ClipRun& lost = camera.add("lost", std::nullopt, D::notFound, {700.0, {}, {}});
  lost.placement.alternativePosition = 5.0;
  lost.duration = 1;  // ends 0.9 s after the start of the clip at 100: within the clip-order tolerance
  ClipRun& byOrder = camera.add("by order", 1000.0, D::placedByOrder, {5000.0, {}, {}});

  EXPECT_EQ(placeByCameraClock(camera.result, camera.clocks), 1);
  const sync::ClipPlacement& p = camera.result.clips[6].placement;
  EXPECT_NEAR(*p.devicePosition, 99.9, 1e-9);
  EXPECT_EQ(p.decision, D::placed);
  EXPECT_TRUE(p.byTime);
  EXPECT_EQ(p.precision, sync::OffsetPrecision::none);
  EXPECT_FALSE(p.alternativePosition);
  EXPECT_EQ(p.durationSeconds, 1);
  EXPECT_EQ(p.note, "placed by the camera clock (timecode, calibrated on 5 clips placed by sound)");
  EXPECT_EQ(camera.result.clips[7].placement.devicePosition, 1000.0);
  EXPECT_FALSE(camera.result.clips[7].placement.byTime);
  (void)byOrder;
}

TEST(PlaceByCameraClock, TooFewOrScatteredSamplesPlaceNothing) {
  Camera few;
  for (int i = 0; i < 4; ++i) few.placedWithTimecode(100.0 * i, 600);
  few.add("lost", std::nullopt, D::notFound, {700.0, {}, {}});
  EXPECT_EQ(placeByCameraClock(few.result, few.clocks), 0);

  Camera scattered;
  for (int i = 0; i < 6; ++i) scattered.placedWithTimecode(100.0 * i, 600 + 5.0 * (i % 3));
  scattered.add("lost", std::nullopt, D::notFound, {700.0, {}, {}});
  EXPECT_EQ(placeByCameraClock(scattered.result, scattered.clocks), 0);
  EXPECT_FALSE(scattered.result.clips.back().placement.devicePosition);
}

TEST(PlaceByCameraClock, TheSourceWithMostAgreementWinsEarlierOnATie) {
  for (const bool timecodeAllAgree : {false, true}) {
    Camera camera;
    for (int i = 0; i < 8; ++i) {
      const double position = 100.0 * i;
      const double timecodeOffset = !timecodeAllAgree && i < 2 ? 700.0 + 50 * i : 600.0;
      camera.add("c" + std::to_string(i), position, D::placed, {position + timecodeOffset, position + 50.0, {}});
    }
    camera.add("lost", std::nullopt, D::needsReview, {2000.0, 3000.0, {}});
    EXPECT_EQ(placeByCameraClock(camera.result, camera.clocks), 1);
    const sync::ClipPlacement& p = camera.result.clips.back().placement;
    EXPECT_EQ(*p.devicePosition, timecodeAllAgree ? 1400.0 : 2950.0);
    EXPECT_NE(p.note.find(timecodeAllAgree ? "(timecode, calibrated on 8" : "(file time, calibrated on 8"),
              std::string::npos)
        << p.note;
  }
}

TEST(PlaceByCameraClock, MidnightAndCamerasApart) {
  Camera camera;
  // Clock minus position is -1 s for all, across midnight.
  camera.add("a", 0.0, D::placed, {86399.0, {}, {}});
  camera.add("b", 2.0, D::placed, {1.0, {}, {}});
  for (int i = 0; i < 3; ++i) camera.add("x" + std::to_string(i), 10.0 + i, D::placed, {9.0 + i, {}, {}});
  camera.add("lost V1", std::nullopt, D::notFound, {86000.0, {}, {}});
  // A second camera with the same clock values but no sound-placed clips is not placed.
  camera.add("lost V2", std::nullopt, D::notFound, {86000.0, {}, {}}, "V2");
  EXPECT_EQ(placeByCameraClock(camera.result, camera.clocks), 1);
  EXPECT_DOUBLE_EQ(*camera.result.clips[5].placement.devicePosition, -399.0);
  EXPECT_FALSE(camera.result.clips[6].placement.devicePosition);
}

// One camera records one clip at a time: a clock place over a clip that sound placed on the same
// camera is not taken when they overlap by more than the clip-order tolerance of 1 s.
TEST(PlaceByCameraClock, NotOverASoundPlacedClipOfTheCamera) {
  const struct {
    double clock;  // of the clip sound did not place; the camera's clips are 30 s long, offset 600
    bool placed;
  } cases[] = {
      {600 + 100 + 10, false},  // 20 s over the clip placed at 100
      {600 + 130 - 1, true},    // 1 s over its end: within the tolerance
      {600 + 100 - 30 + 1.5, false},
      {600 + 150, true},  // in the gap between 130 and 200
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    Camera camera;
    for (int i = 0; i < 6; ++i) camera.placedWithTimecode(100.0 * i, 600);
    // Another camera's clip at the same place does not matter.
    for (int i = 0; i < 5; ++i) camera.placedWithTimecode(100.0 * i + 10, 600, "V2");
    ClipRun& lost = camera.add("lost", 42.0, D::needsReview, {c.clock, {}, {}});
    lost.placement.note = "only a weak match result: one segment";

    EXPECT_EQ(placeByCameraClock(camera.result, camera.clocks), c.placed ? 1 : 0);
    const sync::ClipPlacement& p = camera.result.clips.back().placement;
    if (c.placed) {
      EXPECT_DOUBLE_EQ(*p.devicePosition, c.clock - 600);
      EXPECT_TRUE(p.byTime);
    } else {
      EXPECT_EQ(p.devicePosition, 42.0);
      EXPECT_EQ(p.decision, D::needsReview);
      EXPECT_FALSE(p.byTime);
      EXPECT_EQ(p.note,
                "not placed by the camera clock: its clock time (timecode) falls on c1, which sound placed on the same "
                "camera; only a weak match result: one segment");
    }
  }
}

TEST(ReadCameraClock, FromTheProbe) {
  // A QuickTime file with a drop-frame timecode track at one hour, no creation time.
  const CameraClock tc = readCameraClock(qvl::test::fixture("mp4_h264_sowt_tc.mov"), 1.0);
  ASSERT_TRUE(tc.timecode);
  EXPECT_NEAR(*tc.timecode, 3600.0, 4.0);  // one hour of labels, drop-frame or not
  // MXF: 10:00:00:00 and created at 12:34:56.
  const CameraClock mxf = readCameraClock(qvl::test::fixture("mxf_op1a.mxf"), 2.0);
  EXPECT_EQ(mxf.timecode, 36000.0);
  EXPECT_EQ(mxf.fileTime, 12 * 3600 + 34 * 60 + 56.0);
  EXPECT_EQ(mxf.fileTimeMinusDuration, 12 * 3600 + 34 * 60 + 54.0);
  const CameraClock none = readCameraClock("/nonexistent/clip.mp4", 1.0);
  EXPECT_FALSE(none.timecode || none.fileTime || none.fileTimeMinusDuration);
}

}  // namespace
}  // namespace qvl::session
