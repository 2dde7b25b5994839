/*
 * Turns hand-built runs into an export session with buildExportSession and checks what reaches it:
 * the angles, the clip notes, the messages about recorder files left out and the frame size.
 * RunBuilder holds the placements and FakeFiles answers for the media, so the expected values
 * follow from times and sizes set in the test. A FakeFiles must outlive the describer taken from
 * it, because the lambda captures its address.
 */
#include "exporter/single_run_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "run_builder.h"

namespace qvl::session {
namespace {

using test::D;
using test::RunBuilder;
using ::testing::ElementsAre;

TEST(SingleRunExport, CamerasThenTheRecorder) {
  RunBuilder run;
  // V2 is added before V1 and also comes out first, so the angles are not sorted by label.
  run.clip("/cam/B1.MP4", "V2", 10);
  run.clip("/cam/A1.MP4", "V1", 20, D::placedByOrder);
  run.byClock("/cam/A2.MP4", "V1", 60);
  // Lies at 100 to 130 s, inside T02's 90 to 150 s, yet T02 is still left out: a clip awaiting
  // review does not hold a recorder file.
  run.clip("/cam/A3.MP4", "V1", 100, D::needsReview);
  run.clip("/cam/A4.MP4", "V1", std::nullopt, D::notFound);
  run.reference("/rec/T01.wav", 0, 90);
  run.reference("/rec/T02.wav", 90, 60);  // after the last clip ends at 90 s
  run.reference("/rec/T03.wav", std::nullopt, 60);
  test::FakeFiles files;
  files.sizes["/cam/A1.MP4"] = {3840, 2160};
  files.sizes["/cam/A2.MP4"] = {3840, 2160};
  const BuiltExport built = buildExportSession(run.result, 30, "Quorvel — Day", files.describer());
  EXPECT_EQ(built.session.name, "Quorvel — Day");
  EXPECT_EQ(built.session.frameDuration, Rational(1, 30));
  ASSERT_EQ(built.session.angles.size(), 3u);
  EXPECT_EQ(built.session.angles[0].name, "V2");
  EXPECT_EQ(built.session.angles[1].name, "V1");
  EXPECT_EQ(built.session.angles[2].name, "Recorder");
  EXPECT_EQ(built.clips, 3);
  const auto& v1 = built.session.angles[1].clips;
  ASSERT_EQ(v1.size(), 2u);
  EXPECT_EQ(v1[0].note, "placed by order");
  EXPECT_EQ(v1[1].note, "placed");  // a clock's place counts as placed here
  EXPECT_DOUBLE_EQ(v1[1].position, 60);
  EXPECT_FALSE(v1[1].unsynced);
  ASSERT_EQ(built.session.angles[2].clips.size(), 1u);
  EXPECT_EQ(built.session.angles[2].clips[0].media.name, "T01.wav");
  EXPECT_THAT(built.messages, ElementsAre("device file T02.wav not exported (no placed clip overlaps it)"));
  // Two of the three exported clips are 3840x2160 and the first is 1920x1080, so the size is not
  // simply that of the first clip.
  EXPECT_EQ(std::pair(built.session.width, built.session.height), std::pair(3840, 2160));
}

// A place chosen in review says so in the clip's note, whatever decision the row keeps.
TEST(SingleRunExport, ThePlacesChosenInReviewNameThemselves) {
  RunBuilder run;
  run.clip("/cam/A1.MP4", "V1", 10);
  run.clip("/cam/A2.MP4", "V1", 40);
  run.clip("/cam/A3.MP4", "V1", 70);
  run.result.clips[1].placement.note = "moved by hand";
  run.result.clips[2].placement.note = "chosen by ear";
  run.reference("/rec/T01.wav", 0, 120);
  test::FakeFiles files;
  const BuiltExport built = buildExportSession(run.result, 25, "t", files.describer());
  ASSERT_FALSE(built.session.angles.empty());
  std::vector<std::string> notes;
  for (const exporter::ExportClip& clip : built.session.angles[0].clips) notes.push_back(clip.note);
  EXPECT_THAT(notes, ElementsAre("placed", "placed by hand", "chosen by ear"));
}

TEST(SingleRunExport, NothingPlaced) {
  RunBuilder run;
  run.clip("/cam/A4.MP4", "V1", std::nullopt, D::notFound);
  run.reference("/rec/T01.wav", 0, 90);
  test::FakeFiles files;
  const BuiltExport built = buildExportSession(run.result, 25, "t", files.describer());
  EXPECT_TRUE(built.session.angles.empty());
  EXPECT_EQ(built.clips, 0);
  EXPECT_THAT(built.messages, ElementsAre("device file T01.wav not exported (no placed clip overlaps it)"));
  // With no exported clip to take a size from, the session has 1920x1080.
  EXPECT_EQ(std::pair(built.session.width, built.session.height), std::pair(1920, 1080));
}

}  // namespace
}  // namespace qvl::session
