/*
 * Checks the step from an imported timeline to an export session: the frame rate becomes an exact
 * frame duration, and clips are grouped into angles by track name, with redundant or unusable ones
 * dropped and reported. The cases fill their input through a small builder and pass the conversion
 * a fake describer, which supplies picture sizes and counts the probes per path.
 */
#include "exporter/imported_export.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exporter/frame_duration.h"
#include "run_builder.h"

namespace qvl::session {
namespace {

using ::testing::ElementsAre;

TEST(FrameDurationForFps, NtscRatesExactlyOthersRoundedUnusableOnesTo25) {
  // The limits show in the near misses: 0.5 gives 1 fps but 0.3 falls back to 25, and 1000 is kept
  // while 1000.4 falls back although it would round to 1000. 47.952 is close to 48000/1001, yet it
  // is expected as plain 1/48, unlike the NTSC forms of 24, 30, 60 and 120.
  const std::pair<double, Rational> cases[] = {
      {25, {1, 25}},          {23.976, {1001, 24000}},
      {29.97, {1001, 30000}}, {29.97002997, {1001, 30000}},
      {59.94, {1001, 60000}}, {119.88, {1001, 120000}},
      {30, {1, 30}},          {24.5, {1, 25}},
      {47.952, {1, 48}},      {0.5, {1, 1}},
      {1000, {1, 1000}},      {0, {1, 25}},
      {-30, {1, 25}},         {0.3, {1, 25}},
      {1e9, {1, 25}},         {NAN, {1, 25}},
      {INFINITY, {1, 25}},    {1000.4, {1, 25}},
  };
  for (const auto& [fps, duration] : cases) EXPECT_EQ(frameDurationForFps(fps), duration) << fps;
  EXPECT_EQ(wholeFps(29.97), 30);
  EXPECT_EQ(wholeFps(NAN), 25);
  // 1e12 does not fit a 32-bit int, so the fallback has to be chosen before any such conversion.
  EXPECT_EQ(wholeFps(1e12), 25);
}

struct Timeline {
  ImportedTimeline timeline;
  void clip(const std::string& path, const std::string& track, bool video, double offset, bool exists = true) {
    ImportedClip& c = timeline.clips.emplace_back();
    c.path = path;
    // The exported clip is expected to be called A.MOV, after its file, so this text must not turn
    // up there.
    c.name = "not carried over";
    c.track = track;
    c.video = video;
    c.offset = offset;
    c.duration = 5;
    c.in = 2;
    c.exists = exists;
  }
};

TEST(ToExportSession, TracksBecomeAnglesEachFileOnce) {
  Timeline t;
  t.timeline.name = "Concert";
  t.timeline.fps = 29.97002997;
  t.clip("/cam/A.MOV", "V1", true, 10);
  t.clip("/cam/A.MOV", "A1", false, 10);  // its own sound: comes with the video
  t.clip("/cam/A.MOV", "A2", false, 10);
  t.clip("/rec/six.wav", "A3", false, 0);
  t.clip("/rec/six.wav", "A4", false, 0);      // a further channel at the same place
  t.clip("/rec/six.wav", "A5", false, 0.001);  // 1 ms later: placed again
  t.clip("/cam/gone.MOV", "V1", true, 40, false);
  t.clip("/cam/gone.MOV", "A1", false, 40, false);
  t.clip("/cam/B.MOV", "", true, 50);
  test::FakeFiles files;
  files.sizes["/cam/A.MOV"] = {1280, 720};
  // A rate of 0 means the timeline's own. Of the nine clips two are missing, two are sound of
  // A.MOV and one is a further channel of six.wav, which leaves four. Angles follow the first
  // placed clip of each track, so A1, A2 and A4 yield none.
  const ImportedExport out = toExportSession(t.timeline, 0, files.describer());
  EXPECT_EQ(out.session.name, "Concert");
  EXPECT_EQ(out.session.frameDuration, Rational(1001, 30000));
  ASSERT_EQ(out.session.angles.size(), 4u);
  EXPECT_EQ(out.session.angles[0].name, "V1");
  EXPECT_EQ(out.session.angles[1].name, "A3");
  EXPECT_EQ(out.session.angles[1].clips.size(), 1u);
  EXPECT_EQ(out.session.angles[2].name, "A5");
  EXPECT_EQ(out.session.angles[3].name, "");
  EXPECT_EQ(out.clips, 4);
  const exporter::ExportClip& a = out.session.angles[0].clips[0];
  EXPECT_EQ(a.media.name, "A.MOV");
  EXPECT_EQ(a.position, 10);
  EXPECT_EQ(a.note, "");
  EXPECT_FALSE(a.unsynced);
  EXPECT_THAT(out.messages,
              ElementsAre("2 clip(s) left out: media file not found",
                          "2 linked audio clip(s) of video files left out (they come with the video)",
                          "1 more channel(s) of an audio file already placed left out (one track per file)"));
  // A tie of sizes goes to the text that sorts first.
  EXPECT_EQ(std::pair(out.session.width, out.session.height), std::pair(1280, 720));
  EXPECT_EQ(out.session.sampleRate, 48000);
  EXPECT_EQ(files.calls.size(), 3u);  // the missing files are never probed
  for (const auto& [path, calls] : files.calls) EXPECT_EQ(calls, 1) << path;
}

TEST(ToExportSession, CallersRateAndDefaults) {
  Timeline t;
  t.timeline.fps = 29.97002997;
  t.clip("/rec/a.wav", "A1", false, 0);
  test::FakeFiles files;
  // A non-zero rate from the caller wins over the 29.97 of the timeline.
  const ImportedExport out = toExportSession(t.timeline, 25, files.describer());
  EXPECT_EQ(out.session.name, "Quorvel");
  EXPECT_EQ(out.session.frameDuration, Rational(1, 25));
  // With only audio placed there is no picture to take a size from.
  EXPECT_EQ(std::pair(out.session.width, out.session.height), std::pair(1920, 1080));
  EXPECT_TRUE(out.messages.empty());

  const ImportedExport empty = toExportSession(ImportedTimeline{}, 0, files.describer());
  EXPECT_EQ(empty.clips, 0);
  EXPECT_TRUE(empty.session.angles.empty());
  EXPECT_EQ(empty.session.frameDuration, Rational(1, 25));
}

}  // namespace
}  // namespace qvl::session
