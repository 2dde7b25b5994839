/*
 * Checks the ordering and caching rules that the combined export is built from. The first tests
 * sort recorder files and parked clips, pack recorder files into angles and name those, and
 * collect the first and last file name of each camera. The later ones show that a camera clock or
 * a media description is read once per path and then served from its cache. Names are compared as
 * bytes throughout, so capitals sort before small letters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "export_fixtures.h"
#include "exporter/camera_clock_cache.h"
#include "exporter/camera_file_ranges.h"
#include "exporter/media_cache.h"
#include "exporter/park.h"
#include "exporter/recorder_angles.h"
#include "run_builder.h"

namespace qvl::session {
namespace {

using exporter::ExportAngle;
using exporter::ExportClip;
using ::testing::ElementsAre;

// The length is cut to whole milliseconds to form an exact fraction. The default of 10 s decides
// which files overlap in the packing tests.
ExportClip file(const std::string& name, double position, double seconds = 10.0) {
  return exporter::test::clip(
      exporter::test::recorder("/rec/" + name, Rational(static_cast<int64_t>(seconds * 1000), 1000)), position);
}

std::vector<std::string> names(const ExportAngle& angle) {
  std::vector<std::string> out;
  for (const ExportClip& clip : angle.clips) out.push_back(clip.media.name);
  return out;
}

TEST(RecorderFileOrder, PositionThenNameBytes) {
  std::vector<ExportClip> clips = {file("b.WAV", 5.0), file("a.WAV", 5.0), file("A.WAV", 5.0), file("A.WAV2", 5.0),
                                   file("z.WAV", 1.0)};
  // The notes tell two equal A.WAV entries apart. The order ignores them, so the stable sort has
  // to keep the entries as they were inserted.
  clips[2].note = "first A";
  ExportClip secondA = file("A.WAV", 5.0);
  secondA.note = "second A";
  clips.push_back(secondA);
  std::stable_sort(clips.begin(), clips.end(), recorderFileOrder);
  std::vector<std::string> order;
  for (const ExportClip& c : clips) order.push_back(c.media.name + (c.note.empty() ? "" : " " + c.note));
  EXPECT_THAT(order, ElementsAre("z.WAV", "A.WAV first A", "A.WAV second A", "A.WAV2", "a.WAV", "b.WAV"));
}

TEST(AngleLetter, LastStemByteSharedByAllFiles) {
  struct Case {
    std::vector<const char*> files;
    const char* letter;
  };
  // Only the last extension is dropped, so x.B.wav ends in B and take_B needs no extension at all.
  // A final digit or a byte outside ASCII gives no letter, nor does an angle whose files disagree.
  const Case cases[] = {
      {{"T01A.WAV", "T02A.WAV"}, "A"},
      {{"T01A.WAV", "T02B.WAV"}, ""},
      {{"T01.WAV"}, ""},
      {{"take_B"}, "B"},
      {{"x.B.wav"}, "B"},
      {{"take_\xC3\xA9.wav"}, ""},  // a non-ASCII letter
      {{}, ""},
  };
  for (const Case& c : cases) {
    ExportAngle angle;
    for (const char* name : c.files) angle.clips.push_back(file(name, 0.0));
    EXPECT_EQ(angleLetter(angle), c.letter) << (c.files.empty() ? "(none)" : c.files[0]);
  }
}

TEST(RecorderAngles, PacksFilesAndNamesTheExtraAngles) {
  EXPECT_TRUE(recorderAngles("A1", {}).empty());

  // 5 ms of overlap share an angle, 20 ms do not.
  const auto touching = recorderAngles("A1", {file("r2.wav", 9.995), file("r1.wav", 0.0)});
  // The files are sorted before they are packed: r2 was passed in first but follows r1 in the
  // angle.
  ASSERT_EQ(touching.size(), 1u);
  EXPECT_THAT(names(touching[0]), ElementsAre("r1.wav", "r2.wav"));
  // Here r2 and r3 overlap r1 by 20 ms and each other completely, so each needs an angle of its
  // own. Their names end in digits and offer no letter, hence the numbers, which count from the
  // first angle.
  const auto overlapping = recorderAngles("A1", {file("r1.wav", 0.0), file("r2.wav", 9.98), file("r3.wav", 9.98)});
  ASSERT_EQ(overlapping.size(), 3u);
  EXPECT_EQ(overlapping[1].name, "A1 (2)");
  EXPECT_EQ(overlapping[2].name, "A1 (3)");

  const auto tracks = recorderAngles("A1", {file("T01_Z.wav", 3.0), file("T01_Y.wav", 3.0), file("T01_X.wav", 3.0),
                                            file("T02_Y.wav", 20.0), file("T02_X.wav", 20.0)});
  // At 3 s the files take angles in name order, X, Y, Z. At 20 s all angles are free again, and X
  // and Y fall into the same ones, which keeps every angle to one track letter. The first angle
  // bears the plain run name even though its files share the X.
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].name, "A1");
  EXPECT_THAT(names(tracks[0]), ElementsAre("T01_X.wav", "T02_X.wav"));
  EXPECT_EQ(tracks[1].name, "A1 Y");
  EXPECT_THAT(names(tracks[1]), ElementsAre("T01_Y.wav", "T02_Y.wav"));
  EXPECT_EQ(tracks[2].name, "A1 Z");

  // An extra angle with the first angle's letter is numbered.
  const auto sameLetter = recorderAngles("A1", {file("T01A.wav", 0.0), file("T02A.wav", 1.0)});
  ASSERT_EQ(sameLetter.size(), 2u);
  EXPECT_EQ(sameLetter[1].name, "A1 (2)");
}

TEST(ParkOrder, LabelThenFileName) {
  // The reason serves as a tag for reading the order. V10 sorts before V2 as text, C0002 before
  // c0001 because of the capital, and the folder plays no part: the two C0002 files are equal and
  // keep their order.
  std::vector<Park> parks = {
      {"/x/c0001.mp4", "V2", "1"}, {"/a/C0002.MP4", "V2", "2"}, {"/b/B.MP4", "V10", "3"}, {"/y/C0002.MP4", "V2", "4"}};
  std::stable_sort(parks.begin(), parks.end(), parkOrder);
  std::vector<std::string> reasons;
  for (const Park& p : parks) reasons.push_back(p.reason);
  EXPECT_THAT(reasons, ElementsAre("3", "2", "4", "1"));
}

TEST(CameraFileRanges, FirstAndLastNamePlacedBySoundPerLabel) {
  test::RunBuilder run;
  run.clip("/a/C0005.MP4", "V1", 10);
  run.clip("/b/C0002.MP4", "V1", 20, test::D::placedByOrder);
  run.clip("/a/C0009.MP4", "V1", 30);
  run.clip("/a/C0001.MP4", "V1", 40, test::D::orderConflict);
  run.clip("/a/C0000.MP4", "V1", 50, test::D::needsReview);
  // Marked as placed but without a position, so it does not count. If it did, the range of V1
  // would begin at C0000.
  run.clip("/a/C0000.MP4", "V1", std::nullopt, test::D::placed);
  run.byClock("/a/A0001.MP4", "V1", 60);
  run.clip("/a/Z9.MP4", "V2", 70);
  run.clip("/a/Y.MP4", "V3", 70, test::D::notFound);
  CameraFileRanges ranges;
  cameraFileRanges(run.result, ranges);
  // Must come before the lookups below, since reading a missing label with square brackets would
  // add it to the map. V3 has no placed clip and gets no entry.
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges["V1"], std::make_pair(std::string("C0002.MP4"), std::string("C0009.MP4")));
  EXPECT_EQ(ranges["V2"], std::make_pair(std::string("Z9.MP4"), std::string("Z9.MP4")));

  // A second run widens the same map.
  test::RunBuilder more;
  more.clip("/c/B0001.MP4", "V2", 0);
  cameraFileRanges(more.result, ranges);
  EXPECT_EQ(ranges["V2"], std::make_pair(std::string("B0001.MP4"), std::string("Z9.MP4")));
}

TEST(CachedCameraClock, ReadsEachFileOnce) {
  // The MXF fixture was created at 12:34:56; its end time depends on the duration of the first read.
  const std::filesystem::path mxf = std::filesystem::path(QVL_FIXTURE_DIR) / "mxf_op1a.mxf";
  ClockCache cache;
  const CameraClock first = cachedCameraClock(cache, mxf, 10.0);
  ASSERT_TRUE(first.fileTimeMinusDuration);
  EXPECT_EQ(*first.fileTimeMinusDuration, 12 * 3600 + 34 * 60 + 46.0);
  // With 20 s the file would give 12:34:36. Getting the first answer again proves that it came
  // from the cache, and also that the duration of a later call has no effect.
  EXPECT_EQ(cachedCameraClock(cache, mxf, 20.0).fileTimeMinusDuration, first.fileTimeMinusDuration);
  const CameraClock none = cachedCameraClock(cache, "/nonexistent/clip.mp4", 1.0);
  EXPECT_FALSE(none.timecode || none.fileTime);
  // The missing file has its entry as well, so a failed read is not repeated.
  EXPECT_EQ(cache.size(), 2u);
}

TEST(MediaCache, EachFileOnceWhateverTheWorkers) {
  for (const unsigned workers : {1u, 3u, 8u}) {
    test::FakeFiles files;
    MediaCache cache;
    // Naming a key is enough to put an empty description in the cache; describeInParallel then
    // fills the entries it finds there.
    for (int i = 0; i < 200; ++i) cache["/cam/" + std::to_string(i) + ".MP4"];
    describeInParallel(cache, {files.describer(), workers});
    EXPECT_EQ(files.calls.size(), 200u);
    for (const auto& [path, calls] : files.calls) EXPECT_EQ(calls, 1) << path;
    for (const auto& [path, media] : cache) EXPECT_EQ(media.path, path);
  }
}

TEST(MediaCache, DescribesEveryFileOnceInParallel) {
  MediaCache empty;
  describeInParallel(empty);
  EXPECT_TRUE(empty.empty());

  const std::filesystem::path dir(QVL_FIXTURE_DIR);
  MediaCache cache;
  for (const char* name : {"wave_bext_48k.wav", "missing.mov", "exporter_tc25_quiet_right.mov", "mp4_aac.mp4"})
    cache[dir / name];
  describeInParallel(cache);
  ASSERT_EQ(cache.size(), 4u);
  for (const auto& [path, media] : cache) {
    EXPECT_EQ(media.path, path);
    EXPECT_EQ(media.ok, path.filename() != "missing.mov") << path << ": " << media.error;
  }
  EXPECT_EQ(cache[dir / "wave_bext_48k.wav"].startSource, "bwf");
  EXPECT_EQ(cache[dir / "missing.mov"].error, "File does not exist or is not a regular file");

  // A path that was not in the cache is described on the spot and returned, but not stored: the
  // size stays at 4.
  const exporter::ExportMedia fresh = cachedMedia(cache, dir / "mp4_h264_sowt_tc.mov");
  EXPECT_TRUE(fresh.ok);
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_EQ(cachedMedia(cache, dir / "wave_bext_48k.wav").start, Rational(3600, 1));
}

}  // namespace
}  // namespace qvl::session
