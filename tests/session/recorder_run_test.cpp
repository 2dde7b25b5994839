/*
 * Runs whole sessions on prepared recordings and checks what comes back: recorder files on a
 * common time line, clips placed on it, and the warnings, skipped clips and errors beside them.
 * Each test fills a SessionInput, passes it to runSession with an optional cancellation token and
 * progress callback, and reads the SessionResult. The recorder files form the base, so one that
 * cannot be read ends the run, while an unreadable clip costs only itself. Results must not depend
 * on the number of threads, which several tests check by varying it.
 */
#include "session/recorder_run.h"

#include <cmath>
#include <fstream>
#include <mutex>
#include <random>

#include <gtest/gtest.h>

#include "session/device_timeline.h"
#include "session/placement_report.h"
#include "support/generated_shoot.h"
#include "support/test_paths.h"
#include "support/wave_builder.h"

namespace qvl::session {
namespace {

using qvl::test::cachedShootOptions;
using qvl::test::fixture;
using qvl::test::kShoot;
using qvl::test::ShootClip;
using qvl::test::shootInput;

// Looks a clip up by file name without its folder. The pointer leads into the result, which has to
// outlive it, and is null when no clip has that name.
const ClipRun* findClip(const SessionResult& result, const std::string& name) {
  for (const ClipRun& clip : result.clips) {
    if (clip.path.filename() == name) return &clip;
  }
  return nullptr;
}

TEST(RunSession, PlacesTheShootOnTheRecordersClock) {
  std::vector<Progress> reports;
  std::mutex reportsMutex;
  const SessionResult result = runSession(shootInput(4), nullptr, [&](const Progress& p) {
    // Reports may arrive from several threads, so each append takes the lock. After runSession has
    // returned, the list is read without it.
    const std::lock_guard lock(reportsMutex);
    reports.push_back(p);
  });
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_FALSE(result.cancelled);
  // The picture-only clip could not be prepared (a warning) and was then placed by its clock.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("shoot_V1_C0006.mp4: "), std::string::npos);
  EXPECT_NE(result.warnings[0].find("No audio stream"), std::string::npos) << result.warnings[0];
  EXPECT_TRUE(result.skipped.empty());

  // The time line starts at 14:50:00, the start of the earliest recorder file, and the starts
  // below are relative to it. The file stamped 15:00:00 therefore lies at 600 s, and its second
  // part follows 150 s later at 750 s.
  EXPECT_EQ(result.timelineOrigin, *sync::dateSeconds(2024, 5, 18) + 14 * 3600 + 50 * 60);
  ASSERT_EQ(result.references.size(), 3u);
  const std::vector<std::pair<double, std::string>> references = {{0, "bext"}, {600, "filename"}, {750, "split"}};
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_NEAR(*result.references[r].start, references[r].first, 1e-6) << r;
    // With each file timed by its own clock or by its chain, the start used for arbitration is the
    // same as the one shown.
    EXPECT_EQ(result.references[r].arbitrationStart, *result.references[r].start);
    EXPECT_EQ(result.references[r].timeSource, references[r].second);
  }

  ASSERT_EQ(result.clips.size(), std::size(kShoot));
  for (const ShootClip& expected : kShoot) {
    SCOPED_TRACE(expected.name);
    const ClipRun* clip = findClip(result, expected.name);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->label, expected.label);
    const sync::ClipPlacement& p = clip->placement;
    EXPECT_EQ(p.decision, sync::PlacementDecision::placed) << p.note;
    // Stops here when there is no position, since both branches below dereference it.
    ASSERT_TRUE(p.devicePosition);
    // A clip placed by its clock takes its position from the timecode and is exact to a
    // microsecond here. A clip placed by sound is allowed an error of one millisecond.
    if (clip->noAudio) {
      EXPECT_TRUE(p.byTime);
      EXPECT_NEAR(*p.devicePosition, expected.truth, 1e-6);
      EXPECT_EQ(p.note, "placed by the camera clock (timecode, calibrated on 5 clips placed by sound)");
    } else {
      EXPECT_FALSE(p.byTime);
      EXPECT_EQ(p.precision, sync::OffsetPrecision::sample);
      EXPECT_LT(std::abs(*p.devicePosition - expected.truth), 1e-3);
    }
  }
  EXPECT_TRUE(findClip(result, "shoot_V1_C0006.mp4")->noAudio);
  EXPECT_EQ(result.placedByClock, 1);

  // Progress: scan, reference, clips, done; clip fractions rise and stay below 0.999.
  const std::vector<std::string> phases = {"scan", "reference", "clips", "done"};
  // Index of the current phase. It moves forward only, so a phase that comes back late, such as
  // "scan" after "reference", runs the index off the end and fails the assertion below. Repeats of
  // the current phase leave it where it is.
  size_t phase = 0;
  double lastClipFraction = 0;
  for (const Progress& p : reports) {
    while (phase < phases.size() && p.phase != phases[phase]) ++phase;
    ASSERT_LT(phase, phases.size()) << "phase out of order: " << p.phase;
    EXPECT_EQ(p.total, 12);
    if (p.phase == "clips") {
      EXPECT_GE(p.fraction, lastClipFraction);
      // The small addition forgives rounding at the limit. The value 1.0 is left to the "done"
      // report, so a full bar means a finished run.
      EXPECT_LT(p.fraction, 0.999 + 1e-12);
      lastClipFraction = p.fraction;
    }
  }
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().phase, "done");
  EXPECT_EQ(reports.back().fraction, 1.0);
  EXPECT_EQ(reports.back().done, 12);
}

TEST(RunSession, OneWorkerWithoutReportsDecidesAlike) {
  SessionInput input;
  input.references = {fixture("20240518_150000-0001.wav"), fixture("20240518_150000-0002.wav")};
  input.clips = {{fixture("shoot_V2_D0003.wav"), "V2"},
                 {fixture("shoot_V1_C0004.mp4"), "V1"},
                 {fixture("shoot_V1_C0005.mp4"), "V1"}};
  input.options = cachedShootOptions();
  // The same input runs once with three workers and once with one. The clips are not in name
  // order, so a result sorted by name, or by which clip finished first, would show up below.
  input.threads = 3;
  std::mutex reportsMutex;
  const SessionResult pooled =
      runSession(input, nullptr, [&](const Progress&) { const std::lock_guard lock(reportsMutex); });
  input.threads = 1;
  // An empty callback is allowed and must not change any decision.
  const SessionResult single = runSession(input, nullptr, {});
  ASSERT_TRUE(pooled.ok && single.ok);
  ASSERT_EQ(single.clips.size(), 3u);
  ASSERT_EQ(pooled.clips.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(single.clips[i].path, input.clips[i].path);
    // The CSV row holds the placement as text, so one comparison covers each field it prints. The
    // arbiter's explanation and the sequence verdict are compared separately.
    EXPECT_EQ(sync::placementCsvRow(single.clips[i].placement), sync::placementCsvRow(pooled.clips[i].placement));
    EXPECT_EQ(single.clips[i].arbiter.explanation, pooled.clips[i].arbiter.explanation);
    EXPECT_EQ(single.clips[i].sequence.verdict, pooled.clips[i].sequence.verdict);
  }
}

TEST(RunSession, CancelledDuringTheClipsKeepsTheReferences) {
  SessionInput input;
  input.references = {fixture("20240518_150000-0001.wav"), fixture("20240518_150000-0002.wav")};
  input.clips = {{fixture("shoot_V2_D0003.wav"), "V2"},
                 {fixture("shoot_V1_C0005.mp4"), "V1"},
                 {fixture("shoot_V1_C0004.mp4"), "V1"}};
  input.options = cachedShootOptions();
  // With one worker the reports come in a fixed order. With more, a second "clips" report could
  // arrive before the cancellation is noticed, and the count of one below would not hold.
  input.threads = 1;
  CancellationToken token;
  std::vector<std::string> phases;
  const SessionResult result = runSession(input, &token, [&](const Progress& p) {
    phases.push_back(p.phase);
    // Cancels from inside the callback, at the first report of the clip phase, when the recorder
    // files are already placed.
    if (p.phase == "clips") token.cancelled = true;
  });
  EXPECT_TRUE(result.cancelled);
  // A cancelled run is not ok, so callers need the cancelled flag to tell it from a failure.
  EXPECT_FALSE(result.ok);
  // What was finished before the clips is kept: both recorder files and the origin. Clips are not
  // returned half done, and those left over do not count as skipped.
  EXPECT_EQ(result.references.size(), 2u);
  EXPECT_TRUE(result.timelineOrigin);
  EXPECT_TRUE(result.clips.empty());
  EXPECT_TRUE(result.skipped.empty());
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "clips"), 1);
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "done"), 0);
}

TEST(RunSession, AnUnreadableRecorderFileEndsTheRun) {
  qvl::test::TempDir temp;
  const auto bad = temp.path() / "REC0001.WAV";
  std::ofstream(bad) << "this is no recording";
  SessionInput input;
  input.references = {bad};
  input.clips = {{fixture("shoot_V2_D0001.wav"), ""}};
  const SessionResult result = runSession(input, nullptr, {});
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.cancelled);
  // A search from the back that may match at position 0 alone is a test for a prefix: the message
  // has to begin with the path of the failing file. The next check wants a reason after it.
  EXPECT_EQ(result.error.rfind(bad.string() + ": ", 0), 0u) << result.error;
  EXPECT_GT(result.error.size(), bad.string().size() + 2);
  EXPECT_TRUE(result.references.empty());
  EXPECT_TRUE(result.clips.empty());
}

// Clips are prepared while the recorder's files are; a recorder file that fails still ends the
// run, with the first failing file in input order named and nothing matched.
TEST(RunSession, ARecorderFileFailingWhileClipsArePreparedEndsTheRun) {
  qvl::test::TempDir temp;
  const auto bad = temp.path() / "REC0002.WAV";
  const auto worse = temp.path() / "REC0003.WAV";
  std::ofstream(bad) << "this is no recording";
  std::ofstream(worse) << "nor is this";
  // With several workers the third file may fail before the second. The error must name the second
  // all the same, as it comes first in the input.
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    SessionInput input;
    input.references = {fixture("20240518_150000-0001.wav"), bad, worse};
    input.clips = {{fixture("shoot_V2_D0003.wav"), "V2"},
                   {fixture("shoot_V1_C0004.mp4"), "V1"},
                   {fixture("shoot_V1_C0005.mp4"), "V1"},
                   {fixture("shoot_V2_D0001.wav"), "V2"}};
    input.threads = threads;
    const SessionResult result = runSession(input, nullptr, {});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.error.rfind(bad.string() + ": ", 0), 0u) << result.error;
    // The first recorder file is readable, yet it is not returned either: a failure among the
    // references empties the result.
    EXPECT_TRUE(result.references.empty());
    EXPECT_FALSE(result.timelineOrigin);
    EXPECT_TRUE(result.clips.empty());
    EXPECT_TRUE(result.warnings.empty());
  }
}

TEST(RunSession, ADamagedClipIsSkippedAndTheRunGoesOn) {
  qvl::test::TempDir temp;
  // The first kilobytes of a camera file: its index, written at the end, is missing.
  const auto damaged = temp.path() / "C0009.mp4";
  {
    std::ifstream in(fixture("shoot_V1_C0004.mp4"), std::ios::binary);
    // The buffer is larger than the header but far smaller than the file, so the copy looks like a
    // camera file and cannot be decoded.
    std::string head(2048, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(damaged, std::ios::binary) << head;
  }
  const auto silent = temp.path() / "MVI_0042.mp4";
  // The copy gets a name in camera style because its label is left empty in the input; the
  // expected label "Camera MVI" is formed from the letters before the number.
  std::filesystem::copy_file(fixture("sync_video_only.mp4"), silent);
  SessionInput input;
  input.references = {fixture("20240518_150000-0002.wav")};
  input.clips = {{damaged, "V1"}, {fixture("shoot_V1_C0005.mp4"), "V1"}, {silent, ""}};
  input.options = cachedShootOptions();
  const SessionResult result = runSession(input, nullptr, {});
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.clips.size(), 1u);
  EXPECT_EQ(result.clips[0].placement.decision, sync::PlacementDecision::placed);
  EXPECT_NEAR(*result.clips[0].placement.devicePosition, 10.0, 1e-3);  // 760 s on a file starting at 750
  // A clip that cannot be prepared leaves a warning and also appears in the skipped list, so the
  // user sees both the reason and the clip.
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_EQ(result.warnings[0].rfind(damaged.string() + ": ", 0), 0u) << result.warnings[0];
  ASSERT_EQ(result.skipped.size(), 2u);
  EXPECT_EQ(result.skipped[0].path, damaged);
  EXPECT_FALSE(result.skipped[0].noAudio);
  // A picture-only clip without a usable camera clock ends after the other skipped clips.
  EXPECT_EQ(result.skipped[1].path, silent);
  // This flag separates a readable clip without sound from one that could not be read, which has
  // it unset.
  EXPECT_TRUE(result.skipped[1].noAudio);
  EXPECT_EQ(result.skipped[1].label, "Camera MVI");
}

TEST(RunSession, UntimedRecorderFilesFollowInNameOrder) {
  qvl::test::TempDir temp;
  // The names run against the input order: the first file is b_take and the second a_take. Neither
  // holds a stamp, so the start has to come from the order of names, and following the input would
  // swap the two results.
  const auto a = temp.path() / "b_take.wav", b = temp.path() / "a_take.wav";
  std::filesystem::copy_file(fixture("shoot_V2_D0001.wav"), a);
  std::filesystem::copy_file(fixture("shoot_V2_D0002.wav"), b);
  SessionInput input;
  input.references = {a, b};
  const SessionResult result = runSession(input, nullptr, {});
  ASSERT_TRUE(result.ok) << result.error;
  // Without a clock in any file there is no origin, though the files still have starts relative to
  // each other.
  EXPECT_FALSE(result.timelineOrigin);
  ASSERT_EQ(result.references.size(), 2u);
  EXPECT_EQ(result.references[1].start, 0.0);   // a_take, 30 s
  EXPECT_EQ(result.references[0].start, 90.0);  // after it and 60 s
  EXPECT_EQ(result.references[0].timeSource, "order");
  EXPECT_EQ(result.references[1].timeSource, "order");
}

TEST(RunSession, APositionOnAnotherClockIsNotKept) {
  // One recorder file knows only its time of day (no bext date), the other has a dated name:
  // a clip on the dated file would lie decades after the origin, so it stays unplaced and in
  // review instead of being shown as placed and left out of the export.
  qvl::test::TempDir temp;
  // 48000 * 3600 samples at 48 kHz put this file at 3600 s, a time of day without a date.
  std::vector<uint8_t> bext = qvl::test::bextPayload("REC", 48000ull * 3600);
  // Two bytes for each of 48000 samples a second over 5 s of mono sound.
  std::vector<uint8_t> pcm(2 * 48000 * 5);
  std::mt19937 noise(3);
  // The mask keeps each byte within 0 to 63, so a 16-bit sample is at most 63 * 256 + 63 = 16191
  // and does not clip. The fixed seed makes the noise the same in each run.
  for (auto& b : pcm) b = static_cast<uint8_t>(noise() & 0x3F);
  const auto undated = temp.path() / "undated.wav";
  qvl::test::waveFile({{"fmt ", qvl::test::fmtPayload(1, 1, 48000, 16, 2), {}}, {"bext", bext, {}}, {"data", pcm, {}}})
      .writeTo(undated);
  SessionInput input;
  input.references = {undated, fixture("20240518_150000-0001.wav")};
  input.clips = {{fixture("shoot_V2_D0003.wav"), "V2"}};
  input.options = cachedShootOptions();
  const SessionResult result = runSession(input, nullptr, {});
  ASSERT_TRUE(result.ok) << result.error;
  // The smallest start becomes the origin, here the undated 3600 s. The dated file counts from
  // 1970 and lies more than fifty years after it.
  EXPECT_EQ(result.timelineOrigin, 3600.0);
  ASSERT_EQ(result.clips.size(), 1u);
  const sync::ClipPlacement& p = result.clips[0].placement;
  EXPECT_FALSE(p.devicePosition);
  EXPECT_FALSE(p.alternativePosition);
  EXPECT_EQ(p.decision, sync::PlacementDecision::needsReview);
  EXPECT_EQ(p.note.rfind("reference file has no time reference: position is within the file", 0), 0u) << p.note;
  EXPECT_EQ(p.referenceFile, "20240518_150000-0001.wav");
  // The match by sound is still reported: the place inside the recorder file remains for the
  // reviewer, although no place on the time line is given.
  EXPECT_NEAR(*p.offsetInFile, 100.0, 1e-3);
}

}  // namespace
}  // namespace qvl::session
