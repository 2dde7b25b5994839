#include "exporter/run_alignment.h"

#include <gtest/gtest.h>

#include "run_builder.h"

namespace qvl::session {
namespace {

using test::D;
using test::RunBuilder;

TEST(RecorderOffset, MiddleOfTheAgreeingDifferences) {
  RunBuilder a, b;
  const double differences[] = {10.00, 10.05, 10.08, 25.0};
  for (int i = 0; i < 4; ++i) {
    const std::string path = "/cam/C" + std::to_string(i) + ".MP4";
    a.clip(path, "V1", 100.0 * i + differences[i]);
    b.clip(path, "V1", 100.0 * i);
  }
  // Neither a clip placed by a clock, nor one that needs review, nor one of b alone counts.
  a.byClock("/cam/clock.MP4", "V1", 500);
  b.clip("/cam/clock.MP4", "V1", 0);
  a.clip("/cam/review.MP4", "V1", 600, D::needsReview);
  b.clip("/cam/review.MP4", "V1", 0);
  b.clip("/cam/only_b.MP4", "V1", 0);
  int agree = -1, shared = -1;
  const std::optional<double> offset = recorderOffset(a.result, b.result, &agree, &shared);
  ASSERT_TRUE(offset);
  EXPECT_DOUBLE_EQ(*offset, 10.05);
  EXPECT_EQ(agree, 3);
  EXPECT_EQ(shared, 4);
  EXPECT_TRUE(recorderOffset(a.result, b.result, nullptr, nullptr));
}

TEST(RecorderOffset, OneSharedClipOrNoAgreementIsNone) {
  RunBuilder a, b;
  a.clip("/cam/C1.MP4", "V1", 20);
  b.clip("/cam/C1.MP4", "V1", 5);
  int agree = -1, shared = -1;
  EXPECT_FALSE(recorderOffset(a.result, b.result, &agree, &shared));
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(agree, 0);

  a.clip("/cam/C2.MP4", "V1", 100);
  b.clip("/cam/C2.MP4", "V1", 5);
  EXPECT_FALSE(recorderOffset(a.result, b.result, &agree, &shared));  // 15 and 95: one agrees
  EXPECT_EQ(shared, 2);
  EXPECT_EQ(agree, 1);
}

// Cameras whose clocks run `clockOffset` ahead of run a's device timeline; in run b their clips
// lie `runOffset` earlier. Three clips each, which is the least a calibration takes.
struct ClockedRuns {
  RunBuilder a, b;
  std::map<std::filesystem::path, CameraClock> clocks;
  int reads = 0;

  void camera(const std::string& label, double clockOffset, double runOffset, int clips = 3) {
    for (int i = 0; i < clips; ++i) {
      const std::string pathA = "/cam/" + label + "/A" + std::to_string(i) + ".MP4";
      const std::string pathB = "/cam/" + label + "/B" + std::to_string(i) + ".MP4";
      const double positionA = 100.0 * i, positionB = 1000.0 + 100.0 * i;
      a.clip(pathA, label, positionA);
      b.clip(pathB, label, positionB - runOffset);
      clocks[pathA].timecode = positionA + clockOffset;
      clocks[pathB].timecode = positionB + clockOffset;
    }
  }
  CameraClockReader reader() {
    return [this](const std::filesystem::path& file, double) {
      ++reads;
      return clocks[file];
    };
  }
};

TEST(RecorderCameraOffset, MajorityOfCameras) {
  ClockedRuns runs;
  runs.camera("V1", 36000, 500);
  runs.camera("V2", 50000, 500.5);
  runs.camera("V3", 7200, 530);  // 30 s off
  int agree = -1;
  const std::optional<double> offset = recorderCameraOffset(runs.a.result, runs.b.result, runs.reader(), &agree);
  ASSERT_TRUE(offset);
  EXPECT_DOUBLE_EQ(*offset, 500.5);
  EXPECT_EQ(agree, 2);
}

TEST(RecorderCameraOffset, NoMajorityOrTooFewClipsIsNone) {
  ClockedRuns split;
  split.camera("V1", 36000, 500);
  split.camera("V2", 36000, 800);
  int agree = -1;
  EXPECT_FALSE(recorderCameraOffset(split.a.result, split.b.result, split.reader(), &agree));
  EXPECT_EQ(agree, 2);

  ClockedRuns few;
  few.camera("V1", 36000, 500, 2);
  EXPECT_FALSE(recorderCameraOffset(few.a.result, few.b.result, few.reader(), &agree));
  EXPECT_EQ(agree, 0);
}

TEST(RecorderCameraOffset, FileTimeWhenATimecodeIsMissingAndAcrossMidnight) {
  // Run a's clips at 20, 120, 220 s with file times 23:59:50, 00:01:30, 00:03:10; run b's at 40,
  // 140, 240 s with 00:00:10, 00:01:50, 00:03:30: both calibrate to -30 s, so b's 40 s is a's 40 s.
  // Only run a has timecodes, so the file times are used.
  ClockedRuns runs;
  const double clockA[] = {86390, 90, 190};
  double clockB[] = {10, 110, 210};
  for (int i = 0; i < 3; ++i) {
    const std::string pathA = "/cam/A" + std::to_string(i) + ".MP4", pathB = "/cam/B" + std::to_string(i) + ".MP4";
    runs.a.clip(pathA, "V1", 20.0 + 100 * i);
    runs.b.clip(pathB, "V1", 40.0 + 100 * i);
    runs.clocks[pathA] = {clockA[i] + 5, clockA[i], std::nullopt};
    runs.clocks[pathB] = {std::nullopt, clockB[i], std::nullopt};
  }
  int agree = -1;
  const std::optional<double> offset = recorderCameraOffset(runs.a.result, runs.b.result, runs.reader(), &agree);
  ASSERT_TRUE(offset);
  EXPECT_NEAR(*offset, 0.0, 1e-9);
  EXPECT_EQ(agree, 1);

  // A 20 s later file time in run b moves b's material 20 s later on a.
  for (double& t : clockB) t += 20;
  for (int i = 0; i < 3; ++i) runs.clocks["/cam/B" + std::to_string(i) + ".MP4"].fileTime = clockB[i];
  EXPECT_NEAR(*recorderCameraOffset(runs.a.result, runs.b.result, runs.reader(), &agree), 20.0, 1e-9);
}

TEST(RecorderCameraOffset, SamplesEveryFifteenthOfALongCamera) {
  ClockedRuns runs;
  runs.camera("V1", 36000, 500, 45);
  int agree = 0;
  ASSERT_TRUE(recorderCameraOffset(runs.a.result, runs.b.result, runs.reader(), &agree));
  EXPECT_EQ(runs.reads, 30);  // 15 clocks of each run
}

TEST(RecorderClockOffset, DifferenceOfTheOrigins) {
  SessionResult a, b;
  EXPECT_FALSE(recorderClockOffset(a, b));
  a.timelineOrigin = 36000;
  EXPECT_FALSE(recorderClockOffset(a, b));
  b.timelineOrigin = 36012.5;
  EXPECT_EQ(recorderClockOffset(a, b), 12.5);
}

}  // namespace
}  // namespace qvl::session
