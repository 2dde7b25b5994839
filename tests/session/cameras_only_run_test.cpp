/*
 * Runs whole cameras-only synchronisations on generated WAV files and checks placements,
 * statistics and progress reports. One test cuts overlapping clips from a single soundtrack, so a
 * clip's expected position is its cut point. The fixture supplies clips with nothing in common,
 * for tests about the phases of a run rather than its links. Its callbacks gather reports under a
 * mutex, and the tests read them without it once runCamerasOnly has returned.
 */
#include "session/cameras_only_run.h"

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/file_stamp.h"
#include "support/test_paths.h"
#include "support/test_recording.h"

namespace qvl::session {
namespace {

constexpr int kRate = 16000;

// Three cameras, three clips each, cut from one 10-minute soundtrack: clip k of the sequence
// starts at 60·k s and lasts 110 s, so neighbours share 50 s and no other two clips meet.
TEST(CamerasOnlyRun, OverlappingCamerasFormOneGroup) {
  test::TempDir dir;
  // The last clip ends at 480 + 110 = 590 s, so 600 s of sound cover every cut in full.
  const std::vector<float> soundtrack = test::makeRecording(600, kRate, 11);
  CameraOnlyInput input;
  input.threads = 4;
  for (int k = 0; k < 9; ++k) {
    // k = 4 gives B_0002.wav: the camera changes with each k, so neighbours in the sequence belong
    // to different cameras.
    const std::string name = std::string(1, "ABC"[k % 3]) + "_000" + std::to_string(k / 3 + 1) + ".wav";
    test::writeWave(dir.path() / name, test::cut(soundtrack, kRate, 60.0 * k, 60.0 * k + 110), kRate);
    input.clips.push_back({dir.path() / name, ""});
  }

  CameraOnlyStats stats;
  const SessionResult result = runCamerasOnly(input, nullptr, {}, &stats);
  ASSERT_TRUE(result.ok);
  EXPECT_TRUE(result.warnings.empty());
  ASSERT_EQ(result.clips.size(), 9u);
  for (int k = 0; k < 9; ++k) {
    const ClipRun& clip = result.clips[k];
    SCOPED_TRACE(clip.placement.clip);
    EXPECT_EQ(clip.label, std::string("Camera ") + "ABC"[k % 3]);
    EXPECT_EQ(clip.soundGroup, 0);
    EXPECT_EQ(clip.storyUnit, 1);
    EXPECT_EQ(clip.placement.decision, sync::PlacementDecision::placed);
    EXPECT_EQ(clip.placement.precision, sync::OffsetPrecision::sample);
    ASSERT_TRUE(clip.placement.devicePosition);
    // Clip 0 is cut at 0 s, so positions compare with soundtrack times without a shift; 1 ms is 16
    // samples here.
    EXPECT_NEAR(*clip.placement.devicePosition, 60.0 * k, 1e-3);
    EXPECT_NEAR(clip.duration, 110, 1e-9);
    // The preparation's channel measurement goes with the clip to the export.
    ASSERT_TRUE(clip.measuredChannels);
    EXPECT_EQ(clip.measuredChannels->stamp, fileStamp(clip.path));
    EXPECT_EQ(clip.measuredChannels->audible, (std::vector<audio::ChannelRef>{{0, 0}}));
  }
  // Pairs within one camera are left out: 9 · 8 / 2 = 36 pairs, less 3 in each of three cameras,
  // leaves 27.
  EXPECT_EQ(stats.pairsScreened, 27);
  // Eight links are just enough to chain nine clips, so losing one would split the group.
  EXPECT_EQ(stats.matches, 8);
  EXPECT_GE(stats.pairsCompared, 8);
  EXPECT_EQ(stats.disagreeing, 0);
  EXPECT_EQ(stats.mergesRefused, 0);
  EXPECT_EQ(stats.soundGroups, 1);
  EXPECT_EQ(stats.storyUnits, 1);
  EXPECT_FALSE(stats.timecodeUsed);
}

// Two cameras of eight unrelated short clips (64 pairs) and one file that is not audio.
class CamerasOnlyProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    input_.threads = 3;
    for (int k = 0; k < 16; ++k) {
      const std::string name = std::string(k < 8 ? "A_" : "B_") + std::to_string(1000 + k) + ".wav";
      test::writeWave(dir_.path() / name, test::makeRecording(8, kRate, 100 + k), kRate);
      input_.clips.push_back({dir_.path() / name, ""});
    }
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // run opens the file.
    std::ofstream(dir_.path() / "A_2000.wav") << "not a sound file";
    input_.clips.push_back({dir_.path() / "A_2000.wav", ""});
  }

  test::TempDir dir_;
  CameraOnlyInput input_;
  std::mutex mutex_;
  std::vector<Progress> reports_;
};

TEST_F(CamerasOnlyProgress, PhasesInOrderWithRisingFractions) {
  CameraOnlyStats stats;
  const SessionResult result = runCamerasOnly(
      input_, nullptr,
      [&](const Progress& p) {
        const std::lock_guard lock(mutex_);
        reports_.push_back(p);
      },
      &stats);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.clips.size(), 16u);
  ASSERT_EQ(result.skipped.size(), 1u);
  EXPECT_EQ(result.skipped[0].path, dir_.path() / "A_2000.wav");
  ASSERT_EQ(result.warnings.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks that the warning begins with
  // the path.
  EXPECT_EQ(result.warnings[0].rfind((dir_.path() / "A_2000.wav").string() + ": ", 0), 0u) << result.warnings[0];
  EXPECT_EQ(stats.pairsScreened, 64);

  std::vector<std::string> phases;
  double last = 0;
  int prepares = 0;
  std::vector<std::pair<int, double>> pairReports;
  for (const Progress& p : reports_) {
    // Only consecutive repeats are folded: a phase that came back after another would be listed
    // twice and fail the comparison below.
    if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
    EXPECT_GE(p.fraction, last);
    last = p.fraction;
    if (p.phase == "prepare") {
      ++prepares;
      EXPECT_LE(p.fraction, 0.4 + 1e-12);
      // The file that gets skipped counts as a preparation step too: 16 sounds + 1 = 17.
      EXPECT_EQ(p.total, 17);
    }
    if (p.phase == "pairs") pairReports.emplace_back(p.done, p.fraction);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"scan", "prepare", "pairs", "done"}));
  EXPECT_EQ(prepares, 17);
  ASSERT_EQ(pairReports.size(), 2u);
  EXPECT_EQ(pairReports[0].first, 50);
  // Preparation fills the first 0.4 of the fraction and the pairs share the other 0.6, so 50 of 64
  // pairs give 0.86875.
  EXPECT_NEAR(pairReports[0].second, 0.4 + 50 * 0.6 / 64, 1e-12);
  EXPECT_EQ(pairReports[1].first, 64);
  EXPECT_NEAR(pairReports[1].second, 1.0, 1e-12);
  EXPECT_EQ(reports_.back().fraction, 1.0);
}

TEST_F(CamerasOnlyProgress, CancelDuringPairs) {
  CancellationToken token;
  CameraOnlyStats stats;
  // No count can be -7, so finding it afterwards shows that a cancelled run leaves the caller's
  // statistics untouched.
  stats.pairsScreened = -7;
  const SessionResult result = runCamerasOnly(
      input_, &token,
      [&](const Progress& p) {
        const std::lock_guard lock(mutex_);
        reports_.push_back(p);
        if (p.phase == "pairs") token.cancelled = true;
      },
      &stats);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.clips.empty());
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_EQ(stats.pairsScreened, -7);
  EXPECT_NE(reports_.back().phase, "done");
}

}  // namespace
}  // namespace qvl::session
