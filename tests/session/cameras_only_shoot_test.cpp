#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/cameras_only_run.h"
#include "support/camera_shoot.h"
#include "support/generated_shoot.h"
#include "support/test_paths.h"

namespace qvl::session {
namespace {

constexpr int kRate = 8000;

// Three cameras over 400 s of an event in which a 30 s piece of music is played at 50 s and again
// at 300 s. B_0001 holds little but the first play; camera C's clock runs 40 ppm fast.
constexpr test::ShootTake kTakes[] = {
    {"A_0001.wav", 20, 80},    {"A_0002.wav", 150, 80},    {"A_0003.wav", 280, 70},
    {"B_0001.wav", 48, 34},    {"B_0002.wav", 200, 70},    {"B_0003.wav", 320, 70},
    {"C_0001.wav", 0, 70, 40}, {"C_0002.wav", 90, 90, 40}, {"C_0003.wav", 250, 60, 40},
};
constexpr double kMinSharedSeconds = 20;  // pairs sharing this much sound must be linked

// Every pair of cameras' clips that shares sound is linked and placed to the millisecond on the
// clock of the cameras that keep time, and no clip goes to the other play of the music.
TEST(CamerasOnlyShoot, RepeatedMusicAndADriftingCamera) {
  test::TempDir dir;
  const std::vector<float> event = test::repeatedMusicEvent(400, kRate, {50, 300}, 30);
  CameraOnlyInput input;
  input.threads = 3;
  for (const test::ShootTake& take : kTakes) {
    test::writeWave(dir.path() / take.name, test::recordTake(event, kRate, take), kRate);
    input.clips.push_back({dir.path() / take.name, ""});
  }
  const SessionResult result = runCamerasOnly(input, nullptr, {}, nullptr);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.clips.size(), std::size(kTakes));
  const auto at = [&](size_t i) { return *result.clips[i].placement.devicePosition; };

  for (size_t i = 0; i < std::size(kTakes); ++i)
    for (size_t j = i + 1; j < std::size(kTakes); ++j) {
      const test::ShootTake &a = kTakes[i], &b = kTakes[j];
      const double shared = std::min(a.start + a.seconds, b.start + b.seconds) - std::max(a.start, b.start);
      if (a.name[0] == b.name[0] || shared < kMinSharedSeconds) continue;
      SCOPED_TRACE(std::string(a.name) + " " + b.name);
      EXPECT_GE(result.clips[i].soundGroup, 0);
      EXPECT_EQ(result.clips[i].soundGroup, result.clips[j].soundGroup);
      EXPECT_NEAR(at(j) - at(i), b.start - a.start, 1e-3);
    }

  const double shift = at(0) - kTakes[0].start;
  for (size_t i = 0; i < std::size(kTakes); ++i) {
    const sync::ClipPlacement& p = result.clips[i].placement;
    EXPECT_NEAR(at(i) - shift, kTakes[i].start, 1.0) << kTakes[i].name << ": " << toString(p.decision) << " " << p.note;
  }
}

// The fixtures' cameras-only shoot: long clips that share 35 to 210 s of sound, from three
// cameras in three containers, the MOV camera's clock 40 ppm fast.
struct FixtureTake {
  const char* name;
  const char* label;
  double start;  // where the clip was cut from the soundtrack, seconds
  double seconds;
};
constexpr FixtureTake kFixtureTakes[] = {
    {"A_0001.mp4", "A", 10, 240},   {"A_0002.mp4", "A", 290, 250},  {"A_0003.mp4", "A", 590, 280},
    {"B_0001.mov", "B", 200, 125},  {"B_0002.mov", "B", 330, 300},  {"B_0003.mov", "B", 715, 175},
    {"C_0001.m2ts", "C", 0, 170},   {"C_0002.m2ts", "C", 215, 110}, {"C_0003.m2ts", "C", 420, 290},
    {"C_0004.m2ts", "C", 760, 130},
};
// The AC-3 encoder's delay: the transport stream's sound begins with 256 samples at 48 kHz
// before the first sample of the cut (its stream starts that much before the picture).
constexpr double kAc3DelaySeconds = 256.0 / 48000;

// Where the clip's first decoded sample lies on the soundtrack.
double soundStart(const FixtureTake& take) {
  return take.start - (std::string(take.name).ends_with(".m2ts") ? kAc3DelaySeconds : 0.0);
}

// Pairs whose overlap is a small part of long clips, and pairs with the drifting camera over
// minutes, in which its windows far apart disagree by more than a millisecond: every pair that
// shares sound is a link, with its offset to the millisecond, and no other pair is.
TEST(CamerasOnlyShoot, LongClipsOfThreeContainersWithADriftingCamera) {
  CameraOnlyInput input;
  input.options = test::cachedShootOptions();
  input.threads = 3;
  for (const FixtureTake& take : kFixtureTakes)
    input.clips.push_back({test::fixture(std::string("camonly_shoot/") + take.name), take.label});
  CameraOnlyStats stats;
  const SessionResult result = runCamerasOnly(input, nullptr, {}, &stats);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.clips.size(), std::size(kFixtureTakes));
  const auto at = [&](size_t i) { return *result.clips[i].placement.devicePosition; };

  int sharing = 0;
  for (size_t i = 0; i < std::size(kFixtureTakes); ++i)
    for (size_t j = i + 1; j < std::size(kFixtureTakes); ++j) {
      const FixtureTake &a = kFixtureTakes[i], &b = kFixtureTakes[j];
      const double shared = std::min(a.start + a.seconds, b.start + b.seconds) - std::max(a.start, b.start);
      if (std::string(a.label) == b.label || shared <= 0) continue;
      ++sharing;
      SCOPED_TRACE(std::string(a.name) + " " + b.name);
      EXPECT_EQ(result.clips[i].soundGroup, result.clips[j].soundGroup);
      EXPECT_NEAR(at(j) - at(i), soundStart(b) - soundStart(a), 1e-3);
    }
  EXPECT_EQ(stats.matches, sharing);
  EXPECT_EQ(stats.soundGroups, 1);
  for (size_t i = 0; i < std::size(kFixtureTakes); ++i) {
    const sync::ClipPlacement& p = result.clips[i].placement;
    EXPECT_EQ(p.decision, sync::PlacementDecision::placed) << kFixtureTakes[i].name << ": " << p.note;
  }
}

}  // namespace
}  // namespace qvl::session
