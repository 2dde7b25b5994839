// The run side of the application core that needs no worker thread: progress, the time text and
// the end of a run, called directly as the worker would.

#include <cmath>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/fake_runs.h"
#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;
using namespace std::chrono_literals;

// Builds a clip that differs only in path, decision and byTime; label and position are fixed,
// since the checks here look at counts and texts. The outcome line counts byTime placements as set
// by the camera clock.
session::ClipRun clipRun(const std::string& path, sync::PlacementDecision decision, bool byTime = false) {
  session::ClipRun clip;
  clip.path = path;
  clip.label = "V1";
  clip.placement.decision = decision;
  clip.placement.devicePosition = 1.0;
  clip.placement.byTime = byTime;
  return clip;
}

// A cameras-only clip with no shared sound, set in recording order.
session::ClipRun single(const std::string& path, bool byTime = false) {
  session::ClipRun clip = clipRun(path, sync::PlacementDecision::placed, byTime);
  clip.single = true;
  return clip;
}

// Takes the clips by value so that a caller's list can be moved into the run. The label is A1
// unless the test changes it afterwards, as the second run of the skipped clips test does.
AppCore::Run okRun(std::vector<session::ClipRun> clips) {
  AppCore::Run run{"A1", {}};
  run.result.ok = true;
  run.result.clips = std::move(clips);
  return run;
}

// The expected texts are English, so the language is set before each test and set again after it,
// because setLanguage is not tied to one core. Most tests fake the running state through
// pretendRunning and then call setProgress or finishRun themselves.
class AppCoreRunsTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  void TearDown() override { setLanguage("en"); }

  // A run in progress without a worker, started `ago` before now.
  void pretendRunning(std::chrono::microseconds ago = 0us) {
    Lock lock(core);
    // setProgress drops reports while busy is false, so this flag is what makes the core accept
    // them. It is written under the core's lock, as are the other direct changes to its data.
    core.data->busy = true;
    core.data->startTime =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()) - ago;
  }
  // Reads the raw estimate in seconds; -1 means that there is no estimate yet.
  double remaining() {
    Lock lock(core);
    return core.data->remainingSec;
  }

  // Members are built in this order and destroyed in reverse: the core takes its folders and
  // services from the two above it, so it must come after them and go before them.
  test::TempDir temp;
  test::FakeRuns fakes;
  AppCore core{temp.path() / "data", temp.path() / "docs", fakes.services()};
};

TEST_F(AppCoreRunsTest, ProgressNeverGoesBackAndStaysWithinOne) {
  test::EventLog log;
  log.attach(core);
  core.setProgress(0.3, "ignored");  // no run: nothing
  EXPECT_EQ(core.progress(), 0.0);
  EXPECT_TRUE(log.events().empty());

  pretendRunning();
  // Each pair is a reported fraction and the value shown afterwards. 0.4 after 0.5 stays at 0.5,
  // NaN leaves the value alone, 1.3 is cut to 1.0, and 0.9 cannot lower it again. A report that
  // leaves the number unchanged still sends its event, hence the count of 5.
  const std::pair<double, double> reports[] = {{0.5, 0.5}, {0.4, 0.5}, {std::nan(""), 0.5}, {1.3, 1.0}, {0.9, 1.0}};
  for (const auto& [fraction, shown] : reports) {
    core.setProgress(fraction, "step");
    EXPECT_EQ(core.progress(), shown) << fraction;
  }
  EXPECT_EQ(core.progressText(), "step");
  EXPECT_EQ(log.count(Event::progress), 5);
}

TEST_F(AppCoreRunsTest, ReportsAfterCancelKeepTheCancellingText) {
  pretendRunning();
  {
    Lock lock(core);
    // pretendRunning makes no token, so the test supplies the one that cancel() is to act on.
    core.data->token = std::make_shared<CancellationToken>();
  }
  core.setProgress(0.2, "step");
  core.cancel();
  EXPECT_EQ(core.progressText(), "Cancelling…");
  test::EventLog log;
  // Attached after the cancel, so the single progress event counted below belongs to the later
  // report: the fraction still moves to 0.4 and is announced, while its text is dropped.
  log.attach(core);
  core.setProgress(0.4, "later step");
  EXPECT_EQ(core.progressText(), "Cancelling…");
  EXPECT_EQ(core.progress(), 0.4);
  EXPECT_EQ(log.count(Event::progress), 1);
}

TEST_F(AppCoreRunsTest, EstimateWaitsForFiveSecondsAndTwoPercentThenSmooths) {
  pretendRunning(4s);
  core.setProgress(0.5, "early");
  // Half the work is done, but 4 s is short of the five second minimum, so no estimate is made and
  // the time text says that it is still to come.
  EXPECT_EQ(remaining(), -1.0);
  EXPECT_TRUE(core.timeText().starts_with("Started ")) << core.timeText();
  EXPECT_NE(core.timeText().find("the estimate appears in a few seconds"), std::string::npos);

  pretendRunning(10s);
  {
    Lock lock(core);
    // Progress cannot go back by a report, so the 0.5 from above has to be cleared by hand.
    // Otherwise the 0.01 below would leave it at 0.5, past the two percent limit, and an estimate
    // would appear.
    core.data->progress = 0;
  }
  core.setProgress(0.01, "little");
  EXPECT_EQ(remaining(), -1.0);
  core.setProgress(0.25, "quarter");  // 10 s for a quarter: 30 s to go
  // The tolerance allows for the real clock, which runs on between setting the start time and the
  // report.
  EXPECT_NEAR(remaining(), 30.0, 0.05);
  pretendRunning(20s);
  core.setProgress(0.5, "half");  // 20 s to go now, smoothed with the 30 s before
  // The new value counts for 0.3 and the old one for 0.7: 0.7 * 30 + 0.3 * 20 = 27.
  EXPECT_NEAR(remaining(), 27.0, 0.05);
}

TEST_F(AppCoreRunsTest, TimeTextNamesTheRemainingTimeInWholeMinutes) {
  EXPECT_EQ(core.timeText(), "");
  pretendRunning();
  // Minutes are rounded to the nearest: 89 s gives 1 and 90 s gives 2. The hour form is chosen by
  // the seconds, before rounding, so 3599 s reads 60 min and 3600 s reads 1 h 0 min. 3690 s is
  // 61.5 minutes, rounded to 62, which is 1 h 2 min.
  const std::pair<double, const char*> cases[] = {
      {59.4, "less than a minute"}, {89, "~1 min"},       {90, "~2 min"},       {3599, "~60 min"},
      {3600, "~1 h 0 min"},         {3690, "~1 h 2 min"}, {7199, "~2 h 0 min"},
  };
  for (const auto& [seconds, left] : cases) {
    {
      Lock lock(core);
      // Written directly, without a progress report, so that no smoothing or clock reading changes
      // the value being formatted.
      core.data->remainingSec = seconds;
    }
    // "Started HH:MM · ends ≈ HH:MM (left left)"
    const std::string text = core.timeText();
    const std::string head = "Started ";
    const std::string middle = " · ends ≈ ";
    // The clock times vary, so the text is compared piece by piece around two five-character HH:MM
    // fields. Offsets are in bytes, which is why the size of the middle part is used and not its
    // letter count. The length is asserted first because substr throws when it starts past the
    // end.
    ASSERT_TRUE(text.starts_with(head) && text.size() > head.size() + 5 + middle.size() + 7) << text;
    EXPECT_EQ(text.substr(head.size() + 5, middle.size()), middle) << text;
    EXPECT_EQ(text.substr(head.size() + 5 + middle.size() + 5), std::string(" (") + left + " left)") << text;
  }
}

TEST_F(AppCoreRunsTest, FinishedRunTurnsFailureLinesIntoSkippedClipsOnce) {
  AppCore::Run first = okRun({clipRun("/m/C0001.MP4", sync::PlacementDecision::placed)});
  // The first path has a colon and a space inside a folder name, so splitting at the first
  // separator would give the wrong clip and reason. A line with no separator becomes the name with
  // an empty reason. The missing audio stream gets its own wording, while other reasons pass
  // through unchanged.
  first.result.warnings = {"/m/Show: Day 1/C0003.MP4: No audio stream", "a line without a separator",
                           "/m/C0004.MP4: Invalid data found"};
  first.result.skipped = {{"/m/Show: Day 1/C0003.MP4", "V1", true}};
  AppCore::Run second = okRun({clipRun("/m/C0001.MP4", sync::PlacementDecision::placed)});
  second.label = "A2";
  // The same failure comes back from the second recorder, and the list below must still hold it
  // once.
  second.result.warnings = {"/m/Show: Day 1/C0003.MP4: No audio stream"};
  second.result.skipped = first.result.skipped;
  pretendRunning();
  core.finishRun({first, second});

  EXPECT_EQ(core.warnings(), (std::vector<std::string>{
                                 "Clip skipped: C0003.MP4 — no audio track — cannot be synchronised by sound",
                                 "Clip skipped: a line without a separator — ",
                                 "Clip skipped: C0004.MP4 — Invalid data found",
                             }));
  EXPECT_EQ(core.recorders(), (std::vector<std::string>{"A1", "A2"}));
}

TEST_F(AppCoreRunsTest, AllRunsFailingEndWithTheLastErrorAndNoResult) {
  test::EventLog log;
  log.attach(core);
  // The third run has no error text, so the message has to be the last one that is not empty, that
  // of A2.
  AppCore::Run a{"A1", {}}, b{"A2", {}}, c{"A3", {}};
  a.result.error = "/r/one.wav: cannot open";
  b.result.error = "/r/two.wav: Invalid data found";
  pretendRunning();
  core.finishRun({a, b, c});

  EXPECT_EQ(core.state(), "idle");
  EXPECT_TRUE(core.rows().empty());
  ASSERT_EQ(log.codes(), (std::vector<Event>{Event::stateChanged, Event::finished}));
  EXPECT_FALSE(log.events()[1].ok);
  EXPECT_EQ(log.events()[1].text, "/r/two.wav: Invalid data found");
  EXPECT_FALSE(fs::exists(core.settings.autoSavePath()));
}

// A recorder run counts its two files and eighteen clips together; the progress line counts the
// clips only, and never the recorder's files as if there were twenty of them.
TEST(AppCoreRunProgress, TheRecorderLineCountsTheCameraClips) {
  setLanguage("en");
  test::TempDir temp;
  std::vector<std::string> texts;
  // The callback needs the core, but the core is built from the services that hold the callback.
  // The pointer is filled in after construction and before start().
  AppCore* running = nullptr;
  RunServices services = test::FakeRuns().services();
  services.runSession = [&](const session::SessionInput& input, const CancellationToken*,
                            const session::ProgressCallback& progress) {
    const int files = static_cast<int>(input.references.size());
    const int total = files + static_cast<int>(input.clips.size());
    progress({"reference", 1, total, "ZOOM0001.WAV", 0.05});
    texts.push_back(running->progressText());
    // With 2 files and 18 clips the total is 20, and these steps report 3, 12 and 19, the last
    // held below the total by min. Taking off the 2 files and adding 1 for the clip in hand gives
    // 2, 11 and 18 of 18.
    for (int c : {0, 9, 17}) {
      progress({"clips", std::min(total - 1, files + c + 1), total, "C.MP4", 0.5});
      texts.push_back(running->progressText());
    }
    session::SessionResult result;
    result.ok = true;
    return result;
  };
  AppCore core(temp.path() / "data", temp.path() / "docs", services);
  running = &core;
  test::EventLog log;
  log.attach(core);
  {
    Lock lock(core);
    core.devices.list.push_back({"A1", false, {"/r/ZOOM0001.WAV", "/r/ZOOM0002.WAV"}, "r", true});
    std::vector<fs::path> clips;
    for (int i = 1; i <= 18; ++i) clips.push_back("/c/C" + std::to_string(i) + ".MP4");
    core.devices.list.push_back({"V1", true, clips, "c", true});
  }
  core.start();
  // The texts are filled in during the run, so they are read after its end has been announced.
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Recorder A1: analysing ZOOM0001.WAV", "Recorder A1: camera clips 2 of 18",
                                      "Recorder A1: camera clips 11 of 18", "Recorder A1: camera clips 18 of 18"}));
}

TEST_F(AppCoreRunsTest, OutcomeCountsThePlacedClipsOfTheFirstRun) {
  using D = sync::PlacementDecision;
  struct Case {
    std::vector<session::ClipRun> clips;
    std::string outcome;
  };
  // placed and placedByOrder count as placed; needsReview and notFound do not, and a notFound clip
  // is left out of the camera clock count even with byTime set. A single clip adds to the total
  // but to neither count, so two paired clips and one single give 2 of 3.
  const Case cases[] = {
      {{clipRun("/m/a.mp4", D::placed), clipRun("/m/b.mp4", D::placedByOrder), clipRun("/m/c.mp4", D::needsReview)},
       "Done: 2 of 3 placed"},
      {{clipRun("/m/a.mp4", D::placed, true), clipRun("/m/b.mp4", D::placed), clipRun("/m/c.mp4", D::notFound, true)},
       "Done: 2 of 3 placed (1 of them by the camera clock)"},
      {{}, "Done: 0 of 0 placed"},
      // Cameras only: a clip with no pair, set in recording order, is counted as the chips count it.
      {{clipRun("/m/a.mp4", D::placed), clipRun("/m/b.mp4", D::placed), single("/m/c.mp4")}, "Done: 2 of 3 placed"},
      {{clipRun("/m/a.mp4", D::placed, true), single("/m/c.mp4", true)},
       "Done: 1 of 2 placed (1 of them by the camera clock)"},
  };
  for (const Case& c : cases) {
    test::EventLog log;
    log.attach(core);
    // The failed run comes first, so the outcome must be taken from the first run that succeeded,
    // and its error must not surface.
    AppCore::Run failed{"A0", {}};
    failed.result.error = "not shown while a run remains";
    pretendRunning();
    core.finishRun({failed, okRun(c.clips)});
    ASSERT_EQ(log.count(Event::finished), 1);
    EXPECT_TRUE(log.events().back().ok);
    EXPECT_EQ(log.events().back().text, c.outcome);
    EXPECT_EQ(core.state(), "done");
    EXPECT_FALSE(core.busy());
  }
}

// Probing files is slow work: the end of a run does it before it takes the core's lock, so the
// commands of the front end go on meanwhile.
TEST_F(AppCoreRunsTest, FrameRateComesFromTheFirstClipWithVideoProbedOutsideTheLock) {
  RunServices services = fakes.services();
  std::vector<fs::path> probed;
  AppCore* owner = nullptr;
  bool lockFree = true;
  services.describeMedia = [&](const fs::path& path, const audio::MeasuredChannels*) {
    probed.push_back(path);
    // The lock is tried from another thread because a try from the thread that might already hold
    // it would prove nothing. Joining at once makes the write to lockFree visible here, and the &&
    // keeps an earlier failure.
    std::thread([&] { lockFree = lockFree && test::CoreLock(*owner, std::try_to_lock).lock.owns_lock(); }).join();
    exporter::ExportMedia media;
    media.hasVideo = path.filename() != "sound.mp4";
    // sound.mp4 has no video and broken.mp4 has a zero frame duration, so both are passed over.
    // C0001.MP4 gives 30000/1001, about 29.97, and C0002.MP4 is not probed, which makes three
    // calls.
    media.frameDuration = path.filename() == "broken.mp4" ? Rational{0, 1} : Rational{1001, 30000};
    return media;
  };
  AppCore probing(temp.path() / "data", temp.path() / "docs", services);
  owner = &probing;
  {
    Lock lock(probing);
    probing.data->busy = true;
  }
  probing.finishRun({okRun({clipRun("/m/sound.mp4", sync::PlacementDecision::placed),
                            clipRun("/m/broken.mp4", sync::PlacementDecision::placed),
                            clipRun("/m/C0001.MP4", sync::PlacementDecision::placed),
                            clipRun("/m/C0002.MP4", sync::PlacementDecision::placed)})});
  EXPECT_NEAR(probing.frameRate(), 29.97002997, 1e-6);
  EXPECT_EQ(probed.size(), 3u);  // stops at the first clip with video
  EXPECT_TRUE(lockFree);
}

TEST_F(AppCoreRunsTest, AThreadThatCannotStartEndsTheRunAndReachesTheCaller) {
  RunServices services = fakes.services();
  services.startThread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  AppCore starved(temp.path() / "data", temp.path() / "docs", services);
  {
    Lock lock(starved);
    // Two cameras and no recorder are enough for start() to get as far as making the thread.
    starved.devices.addDevice(true, {"/m/a/C1.MP4"}, "/m/a");
    starved.devices.addDevice(true, {"/m/b/C1.MP4"}, "/m/b");
  }
  test::EventLog log;
  log.attach(starved);
  EXPECT_THROW(starved.start(), std::system_error);
  EXPECT_FALSE(starved.busy());
  EXPECT_EQ(starved.progressText(), "");
  EXPECT_EQ(starved.state(), "idle");
  // The first pair of events announces the start and the second its undoing, so a front end that
  // has already shown a running state is told to leave it before the exception reaches the caller.
  EXPECT_EQ(log.codes(),
            (std::vector<Event>{Event::stateChanged, Event::progress, Event::stateChanged, Event::progress}));
  EXPECT_TRUE(starved.canStart());  // the next start is not refused
}

}  // namespace
}  // namespace qvl::appcore
