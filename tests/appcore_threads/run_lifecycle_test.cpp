// Runs on the worker thread with fake runs: the paths a run takes, cancellation, destruction
// during a run, and a loop of lifecycles meant for ThreadSanitizer.

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/fake_runs.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;
using namespace std::chrono_literals;

void addCamera(AppCore& core, const std::string& folder, int files = 2) {
  std::vector<fs::path> paths;
  for (int i = 1; i <= files; ++i) paths.push_back("/media/" + folder + "/C000" + std::to_string(i) + ".MP4");
  Lock lock(core);
  core.devices.addDevice(true, paths, "/media/" + folder);
}

void addRecorder(AppCore& core, const std::string& folder) {
  Lock lock(core);
  core.devices.addDevice(false, {"/media/" + folder + "/ZOOM0001.WAV"}, "/media/" + folder);
}

void waitWhileBusy(const AppCore& core) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (core.busy() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100us);
}

class RunLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  void TearDown() override { setLanguage("en"); }
  test::TempDir temp;
  test::FakeRuns fakes;
  fs::path dataDir() const { return temp.path() / "data"; }
};

TEST_F(RunLifecycleTest, OneCameraAloneIsRefusedWithoutChangingAnything) {
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  test::EventLog log;
  log.attach(core);
  core.start();
  ASSERT_EQ(log.codes(), std::vector<Event>{Event::finished});
  EXPECT_FALSE(log.events()[0].ok);
  EXPECT_EQ(log.events()[0].text, "Add a camera and a recorder, or at least two cameras");
  EXPECT_EQ(core.state(), "idle");
  EXPECT_EQ(core.progressText(), "");
  EXPECT_EQ(fakes.cameraRuns + fakes.recorderRuns, 0);
}

TEST_F(RunLifecycleTest, TwoCamerasWithoutRecorderRunTheCamerasOnlyWay) {
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addCamera(core, "CamB", 1);
  test::EventLog log;
  log.attach(core);
  core.start();
  EXPECT_EQ(core.progressText(), "Preparing…");
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);
  EXPECT_EQ(fakes.cameraRuns, 1);
  EXPECT_EQ(fakes.recorderRuns, 0);
  EXPECT_EQ(core.recorders(), std::vector<std::string>{"Cameras"});
  EXPECT_TRUE(core.camerasOnly());
  EXPECT_EQ(core.rows().size(), 3u);
  const auto events = log.events();
  EXPECT_EQ(events.front().event, Event::stateChanged);
  EXPECT_EQ(events[1].event, Event::progress);
  EXPECT_TRUE(events.back().ok);
  EXPECT_EQ(events.back().text, "Done: 3 of 3 placed");
  EXPECT_EQ(core.progress(), 1.0);  // the last report said 1.3
}

TEST_F(RunLifecycleTest, AnEnabledRecorderWithoutFilesStillTakesTheRecorderWay) {
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addCamera(core, "CamB");
  {
    Lock lock(core);
    core.devices.list.push_back({"A1", false, {}, "/media/empty", true});
  }
  test::EventLog log;
  log.attach(core);
  core.start();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  EXPECT_EQ(fakes.recorderRuns, 1);
  EXPECT_EQ(fakes.referenceCounts, std::vector<size_t>{0});
  EXPECT_EQ(core.recorders(), std::vector<std::string>{"A1"});
}

TEST_F(RunLifecycleTest, SecondRecorderFillsTheSecondHalfOfTheBar) {
  RunServices services = fakes.services();
  std::vector<double> seen;
  AppCore* owner = nullptr;
  services.runSession = [&](const session::SessionInput&, const CancellationToken*,
                            const session::ProgressCallback& progress) {
    progress({"clips", 1, 2, "", 0.5});
    seen.push_back(owner->progress());
    session::SessionResult result;
    result.ok = true;
    return result;
  };
  AppCore core(dataDir(), {}, services);
  owner = &core;
  addCamera(core, "CamA");
  addRecorder(core, "Zoom1");
  addRecorder(core, "Zoom2");
  test::EventLog log;
  log.attach(core);
  core.start();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);
  EXPECT_EQ(seen, (std::vector<double>{0.25, 0.75}));
}

TEST_F(RunLifecycleTest, CancellingTheFirstRecorderSkipsTheSecondAndSavesNothing) {
  fakes.holdUntilCancelled = true;
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addRecorder(core, "Zoom1");
  addRecorder(core, "Zoom2");
  test::EventLog log;
  log.attach(core);
  core.start();
  while (fakes.recorderRuns == 0) std::this_thread::sleep_for(100us);
  core.cancel();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);
  EXPECT_EQ(fakes.recorderRuns, 1);
  const auto events = log.events();
  EXPECT_FALSE(log.last(Event::finished).ok);
  EXPECT_EQ(log.last(Event::finished).text, "Cancelled");
  EXPECT_EQ(core.state(), "idle");
  EXPECT_FALSE(fs::exists(core.settings.autoSavePath()));
  core.cancel();  // nothing runs: no event
  EXPECT_EQ(log.events().size(), events.size());
}

// The rows as the user reads them: file, place and whether a hand move can be undone.
std::vector<std::string> shownRows(const AppCore& core) {
  std::vector<std::string> shown;
  for (const ResultRow& row : core.rows())
    shown.push_back(row.fileName + " " + row.position + (row.edited ? " edited" : ""));
  return shown;
}

TEST_F(RunLifecycleTest, ACancelBeforeAnyResultGivesBackWhatTheUserHad) {
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addRecorder(core, "Zoom1");
  addRecorder(core, "Zoom2");
  test::EventLog log;
  log.attach(core);
  core.start();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);
  core.setCurrentRecorder(1);
  core.nudgeClip(0, 1.0);
  const std::vector<std::string> before = shownRows(core);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NE(before[0].find(" edited"), std::string::npos);

  fakes.holdUntilCancelled = true;
  core.start(true);  // the user agreed to replace the hand edit
  EXPECT_EQ(core.state(), "running");
  EXPECT_TRUE(core.rows().empty());
  while (fakes.recorderRuns < 3) std::this_thread::sleep_for(100us);
  core.cancel();
  ASSERT_TRUE(log.waitFor(Event::finished, 2));
  waitWhileBusy(core);
  EXPECT_FALSE(log.last(Event::finished).ok);
  EXPECT_EQ(log.last(Event::finished).text, "Cancelled");
  EXPECT_EQ(core.state(), "done");
  EXPECT_EQ(core.recorders(), (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(core.currentRecorder(), 1);
  EXPECT_EQ(shownRows(core), before);
  EXPECT_TRUE(core.canUndoMove(0));

  // A recorder that finished before the cancel is a result of its own: it replaces the old ones.
  RunServices services = fakes.services();
  std::atomic<int> calls{0};
  services.runSession = [&, inner = services.runSession](const session::SessionInput& input,
                                                         const CancellationToken* token,
                                                         const session::ProgressCallback& progress) {
    fakes.holdUntilCancelled = calls++ >= 3;  // the second start's second recorder waits
    return inner(input, token, progress);
  };
  AppCore second(temp.path() / "second", {}, services);
  addCamera(second, "CamA");
  addRecorder(second, "Zoom1");
  addRecorder(second, "Zoom2");
  fakes.holdUntilCancelled = false;
  test::EventLog secondLog;
  secondLog.attach(second);
  second.start();
  ASSERT_TRUE(secondLog.waitFor(Event::finished, 1));
  waitWhileBusy(second);
  second.start();
  while (calls < 4) std::this_thread::sleep_for(100us);
  second.cancel();
  ASSERT_TRUE(secondLog.waitFor(Event::finished, 2));
  waitWhileBusy(second);
  EXPECT_EQ(secondLog.last(Event::finished).text, "Cancelled");
  EXPECT_EQ(second.recorders(), std::vector<std::string>{"A1"});
}

TEST_F(RunLifecycleTest, ARecorderThatCannotBePreparedGivesBackWhatTheUserHad) {
  RunServices services = fakes.services();
  std::atomic<bool> failing{false};
  services.runSession = [&, inner = services.runSession](const session::SessionInput& input,
                                                         const CancellationToken* token,
                                                         const session::ProgressCallback& progress) {
    if (!failing) return inner(input, token, progress);
    session::SessionResult failed;
    failed.error = "/media/Zoom1/ZOOM0001.WAV: Invalid data found when processing input";
    return failed;
  };
  AppCore core(dataDir(), {}, services);
  addCamera(core, "CamA");
  addRecorder(core, "Zoom1");
  test::EventLog log;
  log.attach(core);
  core.start();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);
  core.nudgeClip(0, 1.0);
  core.flushAutoSave();
  const std::vector<std::string> before = shownRows(core);
  const std::string autoSaved = test::fileBytes(core.settings.autoSavePath());

  failing = true;
  core.start(true);  // the user agreed to replace the hand edit
  ASSERT_TRUE(log.waitFor(Event::finished, 2));
  waitWhileBusy(core);
  EXPECT_FALSE(log.last(Event::finished).ok);
  EXPECT_EQ(log.last(Event::finished).text, "/media/Zoom1/ZOOM0001.WAV: Invalid data found when processing input");
  EXPECT_EQ(core.state(), "done");
  EXPECT_EQ(shownRows(core), before);
  EXPECT_TRUE(core.canUndoMove(0));
  EXPECT_EQ(test::fileBytes(core.settings.autoSavePath()), autoSaved);
}

// A device renamed while a run is under way names the results the run leaves, also when it is
// cancelled and the earlier results come back: the autosave gets the new name too.
TEST_F(RunLifecycleTest, ARenameDuringACancelledRunReachesTheAutoSave) {
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addRecorder(core, "Zoom1");
  test::EventLog log;
  log.attach(core);
  core.start();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);

  fakes.holdUntilCancelled = true;
  core.start();
  ASSERT_TRUE(core.busy());
  ASSERT_TRUE(core.renameDevice(0, "Wide"));
  core.cancel();
  ASSERT_TRUE(log.waitFor(Event::finished, 2));
  waitWhileBusy(core);
  ASSERT_EQ(log.last(Event::finished).text, "Cancelled");
  for (const ResultRow& row : core.rows()) EXPECT_EQ(row.camera, "Wide");
  core.flushAutoSave();

  std::string error;
  const std::optional<SessionFileData> stored = readSessionFile(core.settings.autoSavePath(), &error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ(stored->devices.at(0).label, "Wide");
  ASSERT_EQ(stored->runs.size(), 1u);
  for (const session::ClipRun& clip : stored->runs[0].result.clips) EXPECT_EQ(clip.label, "Wide");
}

// The listener hears the end of a run on the worker; a start sent from there is refused in words
// of the program's own, not the system's.
TEST_F(RunLifecycleTest, AStartFromTheListenerAtTheRunsEndIsRefusedInPlainWords) {
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addCamera(core, "CamB");
  std::string refusal;
  std::atomic<bool> answered{false};
  core.setListener([&](Event event, bool, const std::string&, int) {
    if (event != Event::finished || answered) return;
    try {
      core.start();
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    answered = true;
  });
  core.start();
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!answered && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100us);
  ASSERT_TRUE(answered);
  EXPECT_EQ(refusal,
            "a run cannot be started from the listener while the last run ends; send commands from the front "
            "end's own thread");
  EXPECT_EQ(fakes.cameraRuns, 1);
  core.setListener({});
}

// Waits until the thread sleeps, as one does in a join; false when it never does within a minute.
bool waitUntilAsleep(pid_t thread) {
  const fs::path stat = "/proc/self/task/" + std::to_string(thread) + "/stat";
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream file(stat);
    std::string line;
    std::getline(file, line);
    // "tid (name) state ...": the name may hold anything but ends at the last ")".
    const size_t end = line.rfind(')');
    if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S') return true;
    std::this_thread::yield();
  }
  return false;
}

// A start waits for the last run's worker before it replaces the results. An edit made while it
// waits is one the user was not asked about: the start must refuse, however the threads meet.
TEST_F(RunLifecycleTest, AnEditMadeWhileAStartWaitsForTheLastWorkerIsNotReplacedUnasked) {
  constexpr int kRounds = 10;
  int refused = 0;
  int started = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::promise<void> ended;
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    std::atomic<bool> held{false};
    AppCore core(dataDir(), {}, fakes.services());  // after what its listener uses: its end waits for a run
    addCamera(core, "CamA");
    addCamera(core, "CamB");
    // The worker stays at its last event until the edit is made.
    core.setListener([&, release](Event event, bool, const std::string&, int) {
      if (event != Event::finished || held.exchange(true)) return;
      ended.set_value();
      release.wait();
    });
    ASSERT_EQ(core.start(), StartOutcome::started);
    ASSERT_EQ(ended.get_future().wait_for(120s), std::future_status::ready);

    std::atomic<pid_t> starterId{0};
    StartOutcome outcome = StartOutcome::busy;
    std::thread starter([&] {
      starterId = gettid();
      outcome = core.start();
    });
    while (starterId == 0) std::this_thread::yield();
    waitUntilAsleep(starterId);  // most likely joining the worker; the outcome must not depend on it
    ASSERT_TRUE(core.setClipPosition(0, "40"));
    released.set_value();
    starter.join();
    refused += outcome == StartOutcome::handEdits;
    started += outcome == StartOutcome::started;
    core.cancel();
  }
  EXPECT_EQ(refused, kRounds);
  EXPECT_EQ(started, 0);
}

TEST_F(RunLifecycleTest, AnExceptionInsideTheRunBecomesAFailedRun) {
  fakes.throwBadAlloc = true;
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addRecorder(core, "Zoom1");
  test::EventLog log;
  log.attach(core);
  core.start();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);
  const auto events = log.events();
  EXPECT_FALSE(events.back().ok);
  EXPECT_EQ(events.back().text, "the run stopped: std::bad_alloc");
  EXPECT_EQ(core.state(), "idle");
  EXPECT_FALSE(core.busy());
}

TEST_F(RunLifecycleTest, ClosingDuringARunWaitsForItsEndAndThenFallsSilent) {
  fakes.holdUntilCancelled = true;
  test::EventLog log;
  {
    AppCore core(dataDir(), {}, fakes.services());
    addCamera(core, "CamA");
    addRecorder(core, "Zoom1");
    log.attach(core);
    core.start();
    while (fakes.recorderRuns == 0) std::this_thread::sleep_for(100us);
  }
  // The destructor returned only after the worker's end of the run.
  ASSERT_EQ(log.count(Event::finished), 1);
  EXPECT_EQ(log.events().back().text, "Cancelled");
}

TEST_F(RunLifecycleTest, ASessionStartedAsTheRunEndsStaysOutOfItsFiles) {
  AppCore core(dataDir(), {}, fakes.services());
  addCamera(core, "CamA");
  addCamera(core, "CamB");
  ASSERT_EQ(core.saveAs("Gig"), SaveOutcome::saved);
  const fs::path gig = core.sessionPathFor("Gig");
  const std::thread::id commandThread = std::this_thread::get_id();
  std::atomic<bool> switched{false};
  test::EventLog log;
  log.attach(core);
  // Chained behind the log: at the run's own state event, the user starts another session.
  auto record = core.listener;
  core.setListener([&](Event event, bool ok, const std::string& text, int index) {
    record(event, ok, text, index);
    if (event == Event::stateChanged && std::this_thread::get_id() != commandThread && !switched.exchange(true)) {
      core.newSession("Other");
    }
  });
  core.start();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  waitWhileBusy(core);
  ASSERT_TRUE(switched);

  for (const fs::path& file : {core.settings.autoSavePath(), gig}) {
    std::string error;
    const std::optional<SessionFileData> stored = readSessionFile(file, &error);
    ASSERT_TRUE(stored) << file << ": " << error;
    EXPECT_EQ(stored->title, "Gig") << file;
    EXPECT_EQ(stored->devices.size(), 2u) << file;
    ASSERT_EQ(stored->runs.size(), 1u) << file;
    EXPECT_EQ(stored->runs[0].result.clips.size(), 4u) << file;
  }
  EXPECT_EQ(core.title(), "Other");
  EXPECT_EQ(core.state(), "idle");
  EXPECT_TRUE(core.named());
  EXPECT_FALSE(fs::exists(core.sessionPathFor("Other")));
  EXPECT_EQ(log.events().back().text, "Done: 4 of 4 placed");
}

// Starts, cancels, closes and restarts in every order, with settings changing under the run,
// counting one finished event per accepted start and checking the bar never goes back.
TEST_F(RunLifecycleTest, LifecycleLoop) {
  struct Watch {
    std::mutex mutex;
    std::condition_variable ended;  // signalled on each finished event
    int finished = 0;
    int cancelledOutcomes = 0;
    int afterClose = 0;
    bool closed = false;
    double last = 0;
    int wentBack = 0;
    std::string lastOutcome;
    int withResults = 0;  // runs of this round that ended with results
  };
  auto watch = std::make_shared<Watch>();
  fakes.stepsPerThread = 5;

  for (int round = 0; round < 240; ++round) {
    {
      std::lock_guard lock(watch->mutex);
      watch->closed = false;
    }
    const fs::path roundData = temp.path() / ("round" + std::to_string(round));
    const fs::path autoSave = roundData / "sessions" / "last.qvl";
    auto core = std::make_unique<AppCore>(roundData, fs::path(), fakes.services());
    AppCore* raw = core.get();
    addCamera(*core, "CamA", 2);
    if (round % 3 != 0) addRecorder(*core, "Zoom1");
    if (round % 3 == 0 || round % 5 == 0) addCamera(*core, "CamB", 1);
    raw->setListener([watch, raw](Event event, bool ok, const std::string& text, int) {
      std::lock_guard lock(watch->mutex);
      if (watch->closed) ++watch->afterClose;
      if (event == Event::stateChanged) watch->last = 0;
      if (event == Event::progress && !watch->closed) {
        const double now = raw->progress();
        if (now < watch->last) ++watch->wentBack;
        watch->last = now;
      }
      if (event == Event::finished) {
        ++watch->finished;
        watch->cancelledOutcomes += text == "Cancelled";
        watch->lastOutcome = text;
        watch->withResults += ok;
        watch->ended.notify_all();
      }
    });

    const int mode = round % 4;
    int accepted = 0;
    fakes.holdUntilCancelled = mode == 1;
    core->start();
    ++accepted;
    if (mode == 0) {  // settings change while it runs
      for (int i = 0; i < 3 && core->busy(); ++i) {
        {
          Lock lock(*core);
          SettingsValues values = core->settings.values;
          values.positionFormat = i % 2 ? "seconds" : "time";
          core->settings.values = values;
        }
        core->settingsChanged();
      }
    } else if (mode == 1) {  // cancel, then start again once it ended
      core->cancel();
      {
        // The run is no longer busy a moment before its finished event is raised: wait for the event.
        std::unique_lock lock(watch->mutex);
        ASSERT_TRUE(watch->ended.wait_for(lock, 60s, [&] { return watch->finished == accepted; })) << "round " << round;
        EXPECT_EQ(watch->lastOutcome, "Cancelled");
      }
      EXPECT_FALSE(fs::exists(autoSave)) << "round " << round;
      fakes.holdUntilCancelled = false;
      core->start();
      ++accepted;
    } else if (mode == 2) {  // start again while the first run is still finishing
      waitWhileBusy(*core);
      // The second run waits until released, so the third start meets it busy whatever the timing.
      fakes.holdUntilCancelled = true;
      core->start();
      ++accepted;
      core->start();  // busy: ignored
      fakes.holdUntilCancelled = false;
    }
    // mode 3: close at once, during the run
    core.reset();
    {
      std::lock_guard lock(watch->mutex);
      watch->closed = true;
      ASSERT_EQ(watch->finished, accepted) << "round " << round;
      watch->finished = 0;
      // Saved exactly when a run ended with results.
      EXPECT_EQ(fs::exists(autoSave), watch->withResults > 0) << "round " << round;
      watch->withResults = 0;
    }
  }
  EXPECT_EQ(watch->afterClose, 0);
  EXPECT_EQ(watch->wentBack, 0);
  EXPECT_GE(watch->cancelledOutcomes, 60);
}

}  // namespace
}  // namespace qvl::appcore
