#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/recorder_run.h"
#include "support/camera_shoot.h"
#include "support/generated_media.h"
#include "support/room_sound.h"
#include "support/test_paths.h"
#include "support/test_recording.h"
#include "sync/sync_engine.h"

namespace qvl::session {
namespace {

constexpr int kRate = 48000;
constexpr double kEventSeconds = 350;
// A 70 s piece of music played at 30 s and again at 230 s, the same both times.
constexpr double kPlays[] = {30, 230};
constexpr double kPassageSeconds = 70;
// The recorder's files, named by their start on the event (14:00:00 + t).
struct RecorderFile {
  const char* name;
  double from, to;
};
constexpr RecorderFile kRecorder[] = {
    {"20240601_140000.wav", 0, 150}, {"20240601_140230.wav", 150, 200}, {"20240601_140320.wav", 200, 350}};

const std::vector<float>& event() {
  static const std::vector<float> sound =
      test::repeatedMusicEvent(kEventSeconds, kRate, {kPlays[0], kPlays[1]}, kPassageSeconds, 0.0f);
  return sound;
}

std::filesystem::path recorderFile(const RecorderFile& file, uint32_t seed) {
  return test::generatedMedia(std::string("repeated_music_v1_") + file.name, [&](const std::filesystem::path& p) {
    test::writeWave(p, test::withPinkNoise(test::cut(event(), kRate, file.from, file.to), 30, seed), kRate);
  });
}

// A camera's take from `start`, heard far off in a reverberant room with pink noise at `snrDb`,
// as AC-3 in M2TS.
std::filesystem::path cameraTake(const std::string& name, double start, double seconds, double snrDb) {
  return test::generatedMedia("repeated_music_v1_" + name, [&](const std::filesystem::path& p) {
    const std::filesystem::path wave = p.string() + ".wav";
    const std::vector<float> take = test::cut(event(), kRate, start, start + seconds);
    test::writeWave(wave, test::withPinkNoise(test::reverberated(take, kRate, 0.8, 1.5), snrDb, 9), kRate);
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -i '" + wave.string() +
        "' -shortest -c:v mpeg2video -c:a ac3 -b:a 192k -f mpegts -mpegts_m2ts_mode 1 '" + p.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::remove(wave);
  });
}

struct TakeCase {
  const char* label;
  const char* name;
  double start;  // on the event, seconds; the recorder's time line starts with the event
  double seconds;
  bool ownSound;  // the take holds sound heard only once, so its place is known
};

void PrintTo(const TakeCase& c, std::ostream* out) { *out << c.label; }

class RepeatedMusicRun : public ::testing::TestWithParam<TakeCase> {};

// A take that begins inside the second play and runs on past its end is placed where it was
// taken, though its music matches the first play as well; a take of the music alone is never
// placed by sound at the play it was not taken from.
TEST_P(RepeatedMusicRun, TakeIsPlacedOnlyWhereItsOwnSoundSays) {
  const TakeCase& c = GetParam();
  SessionInput input;
  uint32_t seed = 7;
  for (const RecorderFile& file : kRecorder) input.references.push_back(recorderFile(file, seed++));
  input.clips.push_back({cameraTake(c.name, c.start, c.seconds, 17), ""});
  input.threads = 2;
  const SessionResult result = runSession(input, nullptr, {});
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.clips.size(), 1u);
  const ClipRun& clip = result.clips[0];
  const sync::ClipPlacement& p = clip.placement;
  const std::string why = std::string(toString(p.decision)) + ": " + p.note + " / " + clip.arbiter.explanation;
  // The AC-3 encoder's delay puts the take's first sample 256 samples before the cut.
  const double truth = c.start - 256.0 / kRate;
  const double otherPlay = truth - (kPlays[1] - kPlays[0]);
  if (c.ownSound) {
    EXPECT_TRUE(clip.arbiter.found) << why;
    EXPECT_EQ(p.decision, sync::PlacementDecision::placed) << why;
    ASSERT_TRUE(p.devicePosition) << why;
    EXPECT_NEAR(*p.devicePosition, truth, 1e-3) << why;
  } else {
    EXPECT_FALSE(clip.arbiter.found && std::fabs(clip.arbiter.position - otherPlay) < 1) << why;
    EXPECT_FALSE(p.devicePosition && std::fabs(*p.devicePosition - otherPlay) < 1) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(NoisyRoom, RepeatedMusicRun,
                         ::testing::Values(TakeCase{"RunsOnPastTheMusic", "A_0001.m2ts", 237, 84, true},
                                           TakeCase{"MusicAlone", "B_0001.m2ts", 238, 60, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Against one recording of the whole event, which holds both plays, a take of the music alone
// matches both alike: the pair stays ambiguous however the rest of the recording matches.
TEST(RepeatedMusicPair, TakeOfTheMusicAloneStaysAmbiguous) {
  const std::filesystem::path whole = test::generatedMedia(
      "repeated_music_v1_whole.wav",
      [](const std::filesystem::path& p) { test::writeWave(p, test::withPinkNoise(event(), 30, 5), kRate); });
  const sync::SyncEngine engine{sync::SyncOptions{}};
  const sync::PrepareResult a = engine.prepare(whole, nullptr, {});
  const sync::PrepareResult b = engine.prepare(cameraTake("B_0001.m2ts", 238, 60, 17), nullptr, {});
  ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
  const sync::SyncResult r = engine.syncPair(a.media, b.media, nullptr);
  EXPECT_EQ(r.status, sync::SyncStatus::ambiguous) << sync::SyncEngine::report(r, "event", "take");
}

}  // namespace
}  // namespace qvl::session
