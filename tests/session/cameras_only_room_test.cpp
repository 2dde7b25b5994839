#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/cameras_only_run.h"
#include "support/camera_shoot.h"
#include "support/generated_media.h"
#include "support/room_sound.h"
#include "support/test_paths.h"
#include "support/test_recording.h"

namespace qvl::session {
namespace {

constexpr int kRate = 48000;
constexpr double kEventSeconds = 420;

// The room's sound, in which a 70 s recording of music is played at 30 s and again at 230 s.
const std::vector<float>& event() {
  static const std::vector<float> sound = test::repeatedMusicEvent(kEventSeconds, kRate, {30, 230}, 70, 0.0f);
  return sound;
}

// One camera's take of the room: where it starts on the event, how long it runs, what its far
// microphone hears of the room and how it stores the sound.
struct RoomTake {
  const char* name;
  double start;
  double seconds;
  double rt60;
  double wet;
  double snrDb;
  const char* encoding;  // ffmpeg's codecs and format
};

// A_0001 (AAC in MP4) holds the first play, C_0001 (AC-3 in M2TS) the second; they share 106 s
// of the room, the only sound that links the takes of camera B before and after.
constexpr RoomTake kTakes[] = {
    {"A_0001.mp4", 20, 220, 0.8, 1.5, 15, "-c:v mpeg4 -c:a aac -b:a 128k -f mp4"},
    {"B_0001.mov", 105, 25, 0.5, 0.8, 25, "-c:v mpeg4 -c:a pcm_s16le -f mov"},
    {"B_0002.mov", 310, 90, 0.5, 0.8, 25, "-c:v mpeg4 -c:a pcm_s16le -f mov"},
    {"C_0001.m2ts", 134, 266, 1.1, 2.0, 18, "-c:v mpeg2video -c:a ac3 -b:a 192k -f mpegts -mpegts_m2ts_mode 1"},
};

std::filesystem::path takeFile(const RoomTake& take, uint32_t seed) {
  return test::generatedMedia(std::string("camonly_room_v2_") + take.name, [&](const std::filesystem::path& p) {
    const std::filesystem::path wave = p.string() + ".wav";
    const std::vector<float> heard =
        test::withPinkNoise(test::reverberated(test::cut(event(), kRate, take.start, take.start + take.seconds), kRate,
                                               take.rt60, take.wet),
                            take.snrDb, seed);
    test::writeWave(wave, heard, kRate);
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -i '" + wave.string() +
        "' -shortest " + take.encoding + " '" + p.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(wave);
  });
}

// Where the take's first decoded sample lies on the event: the AC-3 encoder's delay puts 256
// samples before the cut.
double soundStart(const RoomTake& take) {
  return take.start - (std::string(take.name).ends_with(".m2ts") ? 256.0 / kRate : 0.0);
}

// Every pair of takes of two cameras that shares sound is linked, with its offset to the
// millisecond, so the whole shoot is one sound group.
TEST(CamerasOnlyRoom, TakesSharingANoisyRoomAreLinked) {
  CameraOnlyInput input;
  input.threads = 2;
  uint32_t seed = 21;
  for (const RoomTake& take : kTakes) input.clips.push_back({takeFile(take, seed++), ""});
  CameraOnlyStats stats;
  const SessionResult result = runCamerasOnly(input, nullptr, {}, &stats);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.clips.size(), std::size(kTakes));
  for (size_t i = 0; i < std::size(kTakes); ++i)
    for (size_t j = i + 1; j < std::size(kTakes); ++j) {
      const RoomTake &a = kTakes[i], &b = kTakes[j];
      const double shared = std::min(a.start + a.seconds, b.start + b.seconds) - std::max(a.start, b.start);
      if (a.name[0] == b.name[0] || shared <= 0) continue;
      SCOPED_TRACE(std::string(a.name) + " " + b.name);
      EXPECT_GE(result.clips[i].soundGroup, 0);
      EXPECT_EQ(result.clips[i].soundGroup, result.clips[j].soundGroup);
      ASSERT_TRUE(result.clips[i].placement.devicePosition && result.clips[j].placement.devicePosition);
      EXPECT_NEAR(*result.clips[j].placement.devicePosition - *result.clips[i].placement.devicePosition,
                  soundStart(b) - soundStart(a), 1e-3);
    }
  EXPECT_EQ(stats.soundGroups, 1);
}

}  // namespace
}  // namespace qvl::session
