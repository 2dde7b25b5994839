#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/camera_shoot.h"
#include "support/room_sound.h"
#include "support/test_paths.h"
#include "support/test_recording.h"
#include "sync/sync_engine.h"

namespace qvl::sync {
namespace {

constexpr int kRate = 48000;
constexpr double kEventSeconds = 360;

// A camera take of an event against the recorder's file of it: the camera's clock drifts, and its
// far microphone hears the room's reverberation and noise.
struct DriftCase {
  const char* name;
  bool repeatedMusic;   // the event plays one piece of music twice
  double recorderFrom;  // where the recorder's file begins on the event, seconds
  double start;         // the take's true start on the event, seconds
  double seconds;
  double ppm;
  double snrDb;
  const char* container;  // ffmpeg's audio codec and format, and the file's extension; none: WAVE
  const char* extension;
};

void PrintTo(const DriftCase& c, std::ostream* out) { *out << c.name; }

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The pair of the recorder's file (from `recorderFrom` on the event) and the camera's file of
// `take`, heard far off in the room with noise at `snrDb`, in `container` (ffmpeg's audio codec
// and format; none: a WAVE file).
SyncResult matchTake(const std::vector<float>& event, double recorderFrom, const std::vector<float>& take, double snrDb,
                     const std::string& container, const std::string& extension) {
  test::TempDir dir;
  const std::filesystem::path recorder = dir.path() / "recorder.wav";
  test::writeWave(recorder, test::withPinkNoise(test::cut(event, kRate, recorderFrom, kEventSeconds), 30, 7), kRate);
  const std::filesystem::path wave = dir.path() / "take.wav";
  test::writeWave(wave, test::withPinkNoise(test::reverberated(take, kRate, 0.8, 1.5), snrDb, 9), kRate);
  std::filesystem::path camera = wave;
  if (!container.empty()) {
    camera = dir.path() / ("take." + extension);
    run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -i '" + wave.string() +
        "' -shortest -c:v mpeg4 " + container + " '" + camera.string() + "'");
  }
  const SyncEngine engine{SyncOptions{}};
  const PrepareResult a = engine.prepare(recorder, nullptr, {}), b = engine.prepare(camera, nullptr, {});
  EXPECT_TRUE(a.ok && b.ok) << a.error << b.error;
  return engine.syncPair(a.media, b.media, nullptr);
}

class DriftingClip : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftingClip, IsPlacedWhereItStarts) {
  const DriftCase& c = GetParam();
  const std::vector<float> event = c.repeatedMusic ? test::repeatedMusicEvent(kEventSeconds, kRate, {60, 250}, 60)
                                                   : test::makeRecording(kEventSeconds, kRate, 41);
  const SyncResult r =
      matchTake(event, c.recorderFrom, test::recordTake(event, kRate, {"take", c.start, c.seconds, c.ppm}), c.snrDb,
                c.container, c.extension);
  ASSERT_TRUE(r.hasOffset) << SyncEngine::report(r, "recorder", "camera");
  EXPECT_EQ(r.precision, OffsetPrecision::sample) << SyncEngine::report(r, "recorder", "camera");
  EXPECT_NEAR(r.offsetSeconds, c.start - c.recorderFrom, 1e-3) << SyncEngine::report(r, "recorder", "camera");
}

// Long takes that began before the recorder's file, whose drift line must be carried back to the
// take's start; takes too short for timing windows, whose windows alone show the drift.
INSTANTIATE_TEST_SUITE_P(
    NoisyRooms, DriftingClip,
    ::testing::Values(DriftCase{"MusicTwiceMovBeganBefore", true, 180, 40, 270, 40, 10, "-c:a pcm_s16le -f mov", "mov"},
                      DriftCase{"M2tsBeganBefore", false, 140, 70, 200, -100, 0, "-c:a pcm_bluray -f mpegts", "m2ts"},
                      DriftCase{"ShortFast", false, 0, 150, 28, 100, 5, "", ""},
                      DriftCase{"ShortSlowAtZeroDecibels", false, 0, 150, 29, -100, 0, "", ""},
                      DriftCase{"ShortOverlapBeganBefore", false, 140, 125, 40, -100, 5, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A short take with 40 ms lost 8 s in: its windows agree on two offsets and no line joins them,
// so its start is not known to the sample, whichever offset it takes.
TEST(DriftingClipShort, WindowsThatDisagreeUnexplainedAreNotSamplePrecise) {
  const std::vector<float> event = test::makeRecording(kEventSeconds, kRate, 41);
  std::vector<float> take = test::cut(event, kRate, 150, 178);
  take.erase(take.begin() + 8 * kRate, take.begin() + 8 * kRate + kRate * 40 / 1000);
  const SyncResult r = matchTake(event, 0, take, 10, "", "");
  ASSERT_TRUE(r.hasOffset) << SyncEngine::report(r, "recorder", "camera");
  EXPECT_EQ(r.precision, OffsetPrecision::frame) << SyncEngine::report(r, "recorder", "camera");
  EXPECT_GE(r.uncertaintyMs, std::fabs(r.offsetSeconds - 150) * 1000) << SyncEngine::report(r, "recorder", "camera");
}

}  // namespace
}  // namespace qvl::sync
