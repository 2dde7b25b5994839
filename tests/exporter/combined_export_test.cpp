/*
 * Checks how the runs of several recorders are merged into one multi-angle session with a list of
 * messages. Each test fills RunBuilder objects, hands the addresses of their results to
 * buildCombinedExport, and reads the angles, positions, notes and markers that come back.
 * Positions are on the main run's time axis, so a clip taken from another run lies at its own
 * position plus the offset its message reports. FakeFiles supplies lengths and frame sizes and
 * counts how often a path is described. The builders must outlive the call, because the run list
 * holds only pointers to their results.
 */
#include "exporter/combined_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_builder.h"
#include "support/test_paths.h"

namespace qvl::session {
namespace {

using test::D;
using test::RunBuilder;
using ::testing::ElementsAre;

// Three cameras' clips of a run at device positions 0, 100, 200 plus `shift`.
void threeClips(RunBuilder& run, const std::string& camera, const std::string& label, double shift) {
  // The path depends on the camera letter and the index alone, so two runs filled with the same
  // letter hold the same three files, and those are the shared clips that alignment works from.
  // Different letters give runs with nothing in common.
  for (int i = 0; i < 3; ++i) run.clip("/cam/" + camera + std::to_string(i) + ".MP4", label, 100.0 * i + shift);
}

std::vector<std::string> angleNames(const BuiltExport& built) {
  std::vector<std::string> names;
  for (const exporter::ExportAngle& angle : built.session.angles) names.push_back(angle.name);
  return names;
}

// Matches the file name without its folder and returns the first hit in angle order, or null. The
// pointer leads into built, which therefore has to stay alive in a named variable while the clip
// is read.
const exporter::ExportClip* findClip(const BuiltExport& built, const std::string& name) {
  for (const exporter::ExportAngle& angle : built.session.angles)
    for (const exporter::ExportClip& clip : angle.clips)
      if (clip.media.name == name) return &clip;
  return nullptr;
}

// Keeps one FakeFiles for its whole life, so sizes and lengths set on it hold for later runs, and
// a test that counts calls has to do so before it runs a second export.
struct Build {
  test::FakeFiles files;
  BuiltExport run(const std::vector<RecorderRun>& runs, size_t mainIndex = 0, bool park = false) {
    return buildCombinedExport(runs, mainIndex, 25, "Quorvel — Day", park, files.options());
  }
};

TEST(CombinedExport, UnusableMainRunGivesAnEmptySession) {
  RunBuilder a;
  threeClips(a, "C", "V1", 0);
  Build build;
  // Two ways to have no main run: an index one past the single run, and an index that is in range
  // but whose result is null. In the second case A2 is usable, yet it is not promoted to main run.
  for (const auto& [runs, main] :
       {std::pair{std::vector<RecorderRun>{{"A1", &a.result}}, size_t{1}},
        std::pair{std::vector<RecorderRun>{{"A1", nullptr}, {"A2", &a.result}}, size_t{0}}}) {
    const BuiltExport built = buildCombinedExport(runs, main, 30, "Quorvel — Day", true, build.files.options());
    EXPECT_EQ(built.session.name, "Quorvel — Day");
    EXPECT_EQ(built.session.frameDuration, Rational(1, 30));
    EXPECT_TRUE(built.session.angles.empty());
    EXPECT_TRUE(built.messages.empty());
    EXPECT_EQ(built.clips, 0);
  }
  // The main run is judged before the media are looked at, so not one file is described for these
  // exports.
  EXPECT_TRUE(build.files.calls.empty());
  // A rate that is not positive keeps the default grid rather than a zero denominator.
  EXPECT_EQ(buildCombinedExport({{"A1", &a.result}}, 0, 0, "t", false, build.files.options()).session.frameDuration,
            Rational(1, 25));
}

TEST(CombinedExport, RunsChainedBySoundInOnePass) {
  RunBuilder a1, a2, a3;
  threeClips(a1, "C", "V1", 10);
  a1.reference("/rec/A1_01.wav", 0, 300);
  threeClips(a2, "C", "V1", 5);  // a2 lies 5 s behind a1
  threeClips(a2, "D", "V2", 20);
  a2.reference("/rec/A2_01.wav", 0, 300);
  threeClips(a3, "D", "V2", 13);  // 7 s behind a2, so 12 s behind a1
  a3.reference("/rec/A3_01.wav", 0, 300);
  Build build;
  // A3 shares no clip with A1 and has to be linked through A2. C0 is at 10 s in A1 and 5 s in A2,
  // which gives +5; D0 is at 20 s in A2 and 13 s in A3, which gives +7; the offsets add up to +12
  // for A3.
  const BuiltExport built = build.run({{"A1", &a1.result}, {"A2", &a2.result}, {"A3", &a3.result}});
  EXPECT_THAT(built.messages, ElementsAre("A2 aligned to A1: +5.000 s, by sound via A1 (3 of 3 shared clips agree)",
                                          "A3 aligned to A1: +12.000 s, by sound via A2 (3 of 3 shared clips agree)"));
  EXPECT_THAT(angleNames(built), ElementsAre("V1", "V2", "A1", "A2", "A3"));
  EXPECT_EQ(built.clips, 6);  // the D clips once, from A2
  const exporter::ExportClip* d0 = findClip(built, "D0.MP4");
  ASSERT_NE(d0, nullptr);
  // D0 is taken from A2, the run nearer to the main one: 20 + 5 = 25 s. The copy in A3 would give
  // the same place, 13 + 12.
  EXPECT_DOUBLE_EQ(d0->position, 25.0);
  EXPECT_EQ(d0->note, "placed (via A2)");
  EXPECT_EQ(findClip(built, "C1.MP4")->note, "placed");
  EXPECT_DOUBLE_EQ(findClip(built, "A3_01.wav")->position, 12.0);
  EXPECT_EQ(built.session.angles[0].clips.size(), 3u);
}

TEST(CombinedExport, RunSharingOnlyCamerasWithClocks) {
  // The generated shoot's V1 files carry timecodes 14:50:02 ahead of their true positions.
  RunBuilder a1, a2;
  const std::pair<const char*, double> v1[] = {{"shoot_V1_C0001.mp4", 30},  {"shoot_V1_C0002.mp4", 100},
                                               {"shoot_V1_C0003.mp4", 250}, {"shoot_V1_C0004.mp4", 620},
                                               {"shoot_V1_C0005.mp4", 760}, {"shoot_V1_C0006.mp4", 850}};
  for (int i = 0; i < 3; ++i) a1.clip(qvl::test::fixture(v1[i].first).string(), "V1", v1[i].second);
  // The second run holds other files of the same camera, so no clip is shared and only the
  // timecodes inside the fixtures can link the two. Taking 400 s off each position makes +400 the
  // right answer: C0004 sits at 220 s here and must come back to 620 s.
  for (int i = 3; i < 6; ++i) a2.clip(qvl::test::fixture(v1[i].first).string(), "V1", v1[i].second - 400);
  Build build;
  const BuiltExport built = build.run({{"A1", &a1.result}, {"A2", &a2.result}});
  EXPECT_THAT(built.messages,
              ElementsAre("A2 aligned to A1: +400.000 s, by the cameras' clocks via A1 (1 camera(s) agree)"));
  EXPECT_NEAR(findClip(built, "shoot_V1_C0004.mp4")->position, 620, 1e-9);
}

TEST(CombinedExport, RecordingTimeWithinThirtySixHours) {
  RunBuilder a1, a2;
  threeClips(a1, "C", "V1", 0);
  threeClips(a2, "D", "V2", 0);
  a1.result.timelineOrigin = 36000;
  // The origins differ by 100.25 s, and that difference is the offset itself.
  a2.result.timelineOrigin = 36100.25;
  Build build;
  EXPECT_THAT(build.run({{"A1", &a1.result}, {"A2", &a2.result}}).messages,
              ElementsAre("A2 aligned to A1: +100.250 s, by recording time via A1"));
  // Half a second more than 36 hours (129600 s), so the recording times no longer count. The run
  // then goes behind the main one: its last clip ends at 230 s, and 60 s of gap make 290.
  a2.result.timelineOrigin = 36000 + 129600.5;
  EXPECT_THAT(build.run({{"A1", &a1.result}, {"A2", &a2.result}}).messages,
              ElementsAre("A2 aligned to A1: +290.000 s, after the other takes: no shared clip and no usable clock "
                          "(check the order by hand)"));
}

TEST(CombinedExport, FileOrderWhenNothingLinks) {
  // The main run spans 0..230 s (clips of 30 s at 0, 100, 200); the other run 0..70 s.
  RunBuilder a1, before, after, unknown, empty;
  for (int i = 0; i < 3; ++i) a1.clip("/cam/C001" + std::to_string(i) + ".MP4", "V1", 100.0 * i);
  a1.clip("/cam/V2_0001.MP4", "V2", 0);
  // This run must end 60 s before the main run starts at 0. It is 70 s long, so it moves by -(70 +
  // 60) = -130 s, and its clip at 40 s lands at -90.
  for (int i = 0; i < 2; ++i) before.clip("/cam/C000" + std::to_string(i) + ".MP4", "V1", 40.0 * i);
  for (int i = 0; i < 2; ++i) after.clip("/cam/C002" + std::to_string(i) + ".MP4", "V1", 40.0 * i);
  after.clip("/cam/V2_0000.MP4", "V2", 0);  // one camera before, one after: the vote is tied
  // A clip under review does not lengthen the run. Z is placed at 290 s and counts as 70 s long,
  // so U starts at 290 + 70 + 60 = 420; with this clip, which ends at 90 s, it would be 440.
  after.clip("/cam/C0030.MP4", "V1", 60, D::needsReview);
  for (int i = 0; i < 2; ++i) unknown.clip("/cam/X000" + std::to_string(i) + ".MP4", "V9", 40.0 * i);
  // Neither the clip nor the recorder file has a position, so this run has nothing to align and is
  // reported instead of being given a made-up place.
  empty.clip("/cam/E.MP4", "V1", std::nullopt, D::notFound);
  empty.reference("/rec/untimed.wav", std::nullopt, 100);
  Build build;
  const BuiltExport built = build.run({{"A1", &a1.result}, {"B", &before.result}, {"E", &empty.result}});
  EXPECT_THAT(built.messages,
              ElementsAre("B aligned to A1: -130.000 s, before the other takes, by the cameras' file order: no shared "
                          "clip and no usable clock (the gap is not real time)",
                          "E not exported: could not be aligned to A1 (no shared clips, no recording time)"));
  EXPECT_DOUBLE_EQ(findClip(built, "C0001.MP4")->position, -90.0);
  // The warning marker goes on the first clip of the moved run only, so the editor sees it once,
  // where the run begins.
  EXPECT_EQ(findClip(built, "C0000.MP4")->marker,
            "Запись B: стоит по порядку съёмки — общего времени с остальными нет (часы рекордера сбиты), "
            "расстояние до соседней записи не реальное");
  EXPECT_EQ(findClip(built, "C0001.MP4")->marker, "");
  EXPECT_EQ(findClip(built, "E.MP4"), nullptr);

  // Tied with the main run, but B (now aligned before) says after; then unknown sorts after all.
  EXPECT_THAT(
      build.run({{"A1", &a1.result}, {"B", &before.result}, {"Z", &after.result}, {"U", &unknown.result}}).messages,
      ElementsAre(::testing::StartsWith("B aligned to A1: -130.000 s, before"),
                  "Z aligned to A1: +290.000 s, after the other takes, by the cameras' file order: no shared "
                  "clip and no usable clock (the gap is not real time)",
                  "U aligned to A1: +420.000 s, after the other takes: no shared clip and no usable clock "
                  "(check the order by hand)"));
}

TEST(CombinedExport, CameraAnglesNotesAndMarkers) {
  RunBuilder a1, a2;
  // Added before S0 although it is later in time: the group marker has to follow position, not the
  // order in which clips were added.
  a1.clip("/cam/S1.MP4", "V1", 140).storyUnit = 2;
  a1.clip("/cam/S0.MP4", "V1", 40).storyUnit = 2;  // the first clip of its unit
  // A clip alone in its unit has nothing to be in sync with. It gets the unsynced flag and a note
  // in place of a group marker.
  ClipRun& single = a1.clip("/cam/L.MP4", "V2", 300);
  single.single = true;
  single.storyUnit = 3;
  a1.byClock("/cam/T.MP4", "V3", 400);
  // The main run knows this file only by its camera clock at 900 s, while A2 placed it by sound at
  // 600 s. Sound wins even over the main run, so the clip is exported once, under A2's label V4.
  a1.byClock("/cam/Shared.MP4", "V1", 900);
  a1.clip("/cam/Order.MP4", "V1", 500, D::placedByOrder);
  a1.reference("/rec/touch.wav", 10, 30);  // ends where the first clip starts
  a1.reference("/rec/untimed.wav", std::nullopt, 30);
  // Runs 5 s into S0, which starts at 40 s, and is therefore kept, while touch.wav ends exactly at
  // 40 s and shares no time with a clip. The file without a position is left out with no message.
  a1.reference("/rec/kept.wav", 0, 45);
  threeClips(a2, "S", "V1", 40);
  a2.clip("/cam/Shared.MP4", "V4", 600);
  Build build;
  const BuiltExport built = build.run({{"A1", &a1.result}, {"A2", &a2.result}});
  // Sound-placed clips first (the main run's, then A2's), clock-placed ones after.
  EXPECT_THAT(angleNames(built), ElementsAre("V1", "V2", "V4", "V3", "A1"));
  EXPECT_EQ(built.clips, 7);
  EXPECT_EQ(findClip(built, "S0.MP4")->marker,
            "Группа 2: синхронна внутри; расстояние до соседних групп — по порядку съёмки, не по времени");
  EXPECT_EQ(findClip(built, "S1.MP4")->marker, "");
  const exporter::ExportClip* lone = findClip(built, "L.MP4");
  EXPECT_EQ(lone->note, "no shared audio: placed in recording order");
  EXPECT_TRUE(lone->unsynced);
  EXPECT_EQ(lone->marker, "");
  EXPECT_EQ(findClip(built, "T.MP4")->note, "placed by the camera clock");
  EXPECT_EQ(findClip(built, "Order.MP4")->note, "placed by order");
  EXPECT_EQ(findClip(built, "Shared.MP4")->note, "placed (via A2)");
  EXPECT_DOUBLE_EQ(findClip(built, "Shared.MP4")->position, 600);
  EXPECT_THAT(built.messages, ElementsAre(::testing::StartsWith("A2 aligned to A1: +0.000 s, by sound"),
                                          "A1: device file touch.wav not exported (no placed clip overlaps it)"));
  EXPECT_NE(findClip(built, "kept.wav"), nullptr);
}

TEST(CombinedExport, ParksTheMainRunsUnsynchronisedClips) {
  RunBuilder a1;
  threeClips(a1, "C", "V1", 0);  // the last ends at 230 s
  a1.clip("/cam/V2/B.MP4", "V2", std::nullopt, D::notFound);
  // The doubtful position of 120 s is ignored when the clip is parked; it goes behind the end like
  // the others.
  a1.clip("/cam/V1/Z.MP4", "V1", 120, D::needsReview);
  a1.clip("/cam/C1.MP4", "V1", 500, D::orderConflict);  // exported already
  // Described like the other candidates but not parked, and absent from the count of 3 in the
  // message.
  a1.clip("/bad/V1/broken.MP4", "V1", std::nullopt, D::notFound);
  a1.result.skipped.push_back({"/cam/V10/A.MP4", "V10", true});
  // The same file is also in the clip list above; it must be parked once, not twice.
  a1.result.skipped.push_back({"/cam/V2/B.MP4", "V2", false});
  a1.reference("/rec/A1_01.wav", 0, 300);
  Build build;
  build.files.lengths["/cam/V1/Z.MP4"] = Rational(20, 1);
  const BuiltExport built = build.run({{"A1", &a1.result}}, 0, true);
  EXPECT_THAT(angleNames(built), ElementsAre("V1", "V10", "V2", "A1"));
  EXPECT_EQ(built.clips, 3);
  // Parking starts 10 s after the last end, 230 + 10 = 240, and leaves 1 s between clips. Z is 20
  // s long, so A starts at 261; A is 30 s long, so B starts at 292. The labels sort as text, which
  // puts V10 before V2.
  const std::pair<const char*, double> parked[] = {{"Z.MP4", 240}, {"A.MP4", 261}, {"B.MP4", 292}};
  for (const auto& [name, position] : parked) {
    const exporter::ExportClip* clip = findClip(built, name);
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_DOUBLE_EQ(clip->position, position) << name;
    EXPECT_TRUE(clip->unsynced);
    EXPECT_EQ(clip->note, "");
  }
  EXPECT_EQ(findClip(built, "broken.MP4"), nullptr);
  EXPECT_THAT(built.messages, ElementsAre("3 unsynchronised clip(s) put at the end and marked"));
  // Every file described once: the camera clips, the recorder file and the parking candidates.
  EXPECT_EQ(build.files.calls.size(), 8u);
  // Eight paths: C0 to C2, the recorder file, Z, A, B and broken.MP4. C1 and B each appear twice
  // in the input and still cost one call.
  for (const auto& [path, calls] : build.files.calls) EXPECT_EQ(calls, 1) << path;

  // Nothing exported: nothing parked.
  RunBuilder none;
  none.clip("/cam/V1/Z.MP4", "V1", std::nullopt, D::notFound);
  const BuiltExport empty = build.run({{"A1", &none.result}}, 0, true);
  EXPECT_TRUE(empty.session.angles.empty());
  EXPECT_TRUE(empty.messages.empty());
}

TEST(CombinedExport, FrameSizeOfMostCameraClips) {
  RunBuilder a1;
  threeClips(a1, "C", "V1", 0);
  Build build;
  build.files.sizes["/cam/C0.MP4"] = {3840, 2160};
  build.files.sizes["/cam/C1.MP4"] = {3840, 2160};
  exporter::ExportSession session = build.run({{"A1", &a1.result}}).session;
  EXPECT_EQ(std::pair(session.width, session.height), std::pair(3840, 2160));
  // C0 stays at 3840x2160, so no size has a majority any more and the tie is settled by comparing
  // the sizes as text, where 1280 comes first.
  build.files.sizes["/cam/C1.MP4"] = {1280, 720};
  session = build.run({{"A1", &a1.result}}).session;  // one of each: the text that sorts first
  EXPECT_EQ(std::pair(session.width, session.height), std::pair(1280, 720));
  EXPECT_EQ(session.sampleRate, 48000);
  EXPECT_EQ(session.frameDuration, Rational(1, 25));
}

}  // namespace
}  // namespace qvl::session
