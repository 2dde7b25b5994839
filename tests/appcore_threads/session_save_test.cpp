// Session saves from several threads at once, session operations while a run is busy, a newer
// save against an older one, listeners that answer a save with a command, and the autosave
// written beside the edits.

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/fake_runs.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "support/bind_mount.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;
using namespace std::chrono_literals;

void addCamera(AppCore& core, const std::string& folder, int files) {
  std::vector<fs::path> paths;
  for (int i = 0; i < files; ++i) paths.push_back("/media/" + folder + "/C" + std::to_string(10000 + i) + ".MP4");
  Lock lock(core);
  core.devices.addDevice(true, paths, "/media/" + folder);
}

class SessionSaveThreads : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  test::TempDir temp;
  test::FakeRuns fakes;
};

TEST_F(SessionSaveThreads, TwoThreadsSavingOnePathAlwaysLeaveAReadableFile) {
  AppCore core(temp.path() / "data", temp.path() / "docs", fakes.services());
  addCamera(core, "CamA", 2000);  // a file large enough for two unserialised writes to interleave
  test::EventLog log;
  log.attach(core, /*probeLock=*/true);
  const fs::path file = core.sessionPathFor("Gig");
  constexpr int kSaves = 20;

  std::atomic<bool> saving{true};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (saving) {
      std::string error;
      if (fs::exists(file) && !readSessionFile(file, &error)) ++badReads;
    }
  });
  std::vector<std::thread> savers;
  for (int t = 0; t < 2; ++t) {
    savers.emplace_back([&] {
      for (int i = 0; i < kSaves; ++i) core.saveSession(file);
    });
  }
  for (std::thread& saver : savers) saver.join();
  saving = false;
  reader.join();

  EXPECT_EQ(badReads, 0);
  const std::optional<SessionFileData> stored = readSessionFile(file, nullptr);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->devices.size(), 1u);
  EXPECT_EQ(stored->devices[0].files.size(), 2000u);
  EXPECT_EQ(log.count(Event::sessionSaved), 2 * kSaves);
  EXPECT_EQ(log.count(Event::sessionChanged), 1);  // the path changes once
  for (const test::RecordedEvent& e : log.events()) {
    EXPECT_TRUE(e.ok);
    EXPECT_TRUE(e.unlocked);
  }
  EXPECT_EQ(core.title(), "Gig");
}

TEST_F(SessionSaveThreads, NothingChangesWhileARunIsBusy) {
  fakes.holdUntilCancelled = true;
  // Outlives the core, whose end waits for the run: the run may still report its progress.
  test::EventLog log;
  // What the commands raised, without the progress the run itself reports meanwhile.
  const auto raised = [&log] {
    std::vector<Event> codes = log.codes();
    std::erase(codes, Event::progress);
    return codes;
  };
  AppCore core(temp.path() / "data", temp.path() / "docs", fakes.services());
  addCamera(core, "CamA", 2);
  addCamera(core, "CamB", 2);
  const fs::path other = core.sessionPathFor("Other");
  SessionFileData stored;
  stored.title = "Other";
  ASSERT_TRUE(writeSessionFile(other, stored, nullptr));
  ASSERT_TRUE(writeSessionFile(temp.path() / "data" / "sessions" / "last.qvl", stored, nullptr));
  const fs::path xml = temp.path() / "Cut.fcpxml";
  std::ofstream(xml) << R"(<fcpxml><resources><asset id="a" src="file:///media/a.mov"/></resources>)"
                        R"(<project><asset-clip ref="a"/></project></fcpxml>)";
  core.start();
  ASSERT_TRUE(core.busy());

  log.attach(core);
  // Each refuses, says so, and changes nothing: neither the session's name nor any file.
  EXPECT_EQ(core.saveSession(core.sessionPathFor("Busy")), SaveOutcome::busy);
  EXPECT_EQ(core.saveAs("Later"), SaveOutcome::busy);
  EXPECT_FALSE(core.newSession("New"));
  EXPECT_FALSE(core.reset());
  EXPECT_FALSE(core.openSession(other));
  EXPECT_FALSE(core.restoreAutoSave());
  EXPECT_FALSE(core.importXml(xml));
  EXPECT_TRUE(raised().empty());
  EXPECT_FALSE(fs::exists(core.sessionPathFor("Busy")));
  EXPECT_FALSE(fs::exists(core.sessionPathFor("Later")));
  EXPECT_EQ(core.devices.list.size(), 2u);
  EXPECT_EQ(core.title(), "");
  EXPECT_FALSE(core.named());
  EXPECT_EQ(core.state(), "running");
  core.setListener({});
  core.cancel();
}

// Runs `body` on a thread of its own and waits for it at most `bound`: a hang fails the test
// instead of blocking the suite. The bound only detects a hang; nothing is timed against it. A
// body that hangs is left behind with what it owns.
bool endsWithin(std::function<void()> body, std::chrono::seconds bound = 120s) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  std::thread([body = std::move(body), ended] {
    body();
    ended->set_value();
  }).detach();
  return done.wait_for(bound) == std::future_status::ready;
}

// One recorder run of three clips of the camera V1, placed at 10, 20 and 30 s, each with an
// alternative 5 s later, shown as rows.
void installRun(AppCore& core) {
  std::vector<fs::path> files;
  session::SessionResult result;
  result.ok = true;
  session::ReferenceFile reference;
  reference.path = "/media/Zoom/ZOOM0001.WAV";
  reference.name = "ZOOM0001.WAV";
  reference.start = 0.0;
  reference.duration = 600;
  result.references.push_back(reference);
  for (int i = 0; i < 3; ++i) {
    session::ClipRun clip;
    clip.path = "/media/Cam/C000" + std::to_string(i + 1) + ".MP4";
    clip.label = "V1";
    clip.duration = 5;
    // The second clip asks for a check, so it offers its places to choose from.
    clip.placement.decision = i == 1 ? sync::PlacementDecision::needsReview : sync::PlacementDecision::placed;
    clip.placement.devicePosition = 10.0 * (i + 1);
    clip.placement.alternativePosition = 10.0 * (i + 1) + 5;
    files.push_back(clip.path);
    result.clips.push_back(clip);
  }
  Lock lock(core);
  core.devices.addDevice(true, files, "/media/Cam");
  core.data->runs = {{"A1", std::move(result)}};
  core.rebuildRows();
}

double storedPosition(const fs::path& file, int clip) {
  std::string error;
  const std::optional<SessionFileData> stored = readSessionFile(file, &error);
  EXPECT_TRUE(stored) << file << ": " << error;
  if (!stored || stored->runs.empty()) return -1;
  return stored->runs[0].result.clips.at(static_cast<size_t>(clip)).placement.devicePosition.value_or(-1);
}

double position(const AppCore& core, int clip) {
  Lock lock(core);
  return core.data->runs[0].result.clips.at(static_cast<size_t>(clip)).placement.devicePosition.value_or(-1);
}

// The end of a run writes the session it gathered when it ended. A nudge and a save made on the
// command thread between that gathering and the run's own write are newer, and stay.
TEST_F(SessionSaveThreads, ASaveRightAfterARunOutlivesTheRunsOwnOlderSave) {
  AppCore core(temp.path() / "data", temp.path() / "docs", fakes.services());
  addCamera(core, "CamA", 2);
  addCamera(core, "CamB", 1);
  ASSERT_EQ(core.saveAs("Gig"), SaveOutcome::saved);
  const fs::path gig = core.sessionPathFor("Gig");
  test::EventLog log;
  log.attach(core);
  const std::thread::id commandThread = std::this_thread::get_id();
  std::promise<void> runEnded;
  std::promise<void> answered;
  std::shared_future<void> answer = answered.get_future().share();
  std::atomic<bool> held{false};
  auto record = core.listener;
  // The worker's event 0 comes once the results are in and the run is no longer busy, before the
  // run writes its files: the worker waits there while the command thread edits and saves.
  core.setListener([&, answer](Event event, bool ok, const std::string& text, int index) {
    record(event, ok, text, index);
    if (event != Event::stateChanged || std::this_thread::get_id() == commandThread || held.exchange(true)) return;
    runEnded.set_value();
    answer.wait();
  });
  core.start();
  ASSERT_EQ(runEnded.get_future().wait_for(120s), std::future_status::ready);
  core.nudgeClip(0, 2.0);
  EXPECT_EQ(core.save(), SaveOutcome::saved);
  EXPECT_EQ(storedPosition(gig, 0), 2.0);
  answered.set_value();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  core.flushAutoSave();

  EXPECT_EQ(storedPosition(gig, 0), 2.0);
  EXPECT_EQ(storedPosition(core.settings.autoSavePath(), 0), 2.0);
  EXPECT_FALSE(core.snapshot().unsavedEdits);
  EXPECT_TRUE(log.last(Event::finished).ok);
}

// The session "Gig" is saved, a run is held once it has installed its results, and a hand edit is
// saved as `spelling` gives Gig.qvl of the sessions folder before the run's end re-saves the older
// content it gathered. A newer save of the same file reached by another path is still the same
// file: it stays, and the session keeps its own file.
void expectNewerSaveKept(const fs::path& root, test::FakeRuns& fakes,
                         const std::function<fs::path(const fs::path&)>& spelling) {
  AppCore core(root / "data", root / "docs", fakes.services());
  addCamera(core, "CamA", 2);
  addCamera(core, "CamB", 1);
  ASSERT_EQ(core.saveAs("Gig"), SaveOutcome::saved);
  const fs::path gig = core.sessionPathFor("Gig");
  test::EventLog log;
  log.attach(core);
  const std::thread::id commandThread = std::this_thread::get_id();
  std::promise<void> runEnded;
  std::promise<void> answered;
  std::shared_future<void> answer = answered.get_future().share();
  std::atomic<bool> held{false};
  auto record = core.listener;
  // The worker waits after installing the results, before writing its files.
  core.setListener([&, answer](Event event, bool ok, const std::string& text, int index) {
    record(event, ok, text, index);
    if (event != Event::stateChanged || std::this_thread::get_id() == commandThread || held.exchange(true)) return;
    runEnded.set_value();
    answer.wait();
  });
  ASSERT_EQ(core.start(), StartOutcome::started);
  ASSERT_EQ(runEnded.get_future().wait_for(120s), std::future_status::ready);
  core.nudgeClip(0, 2.0);
  EXPECT_EQ(core.saveSession(spelling(gig.parent_path())), SaveOutcome::saved);
  answered.set_value();
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  core.setListener({});

  EXPECT_EQ(storedPosition(gig, 0), 2.0);
  EXPECT_EQ(log.count(Event::sessionChanged), 0);  // still the session's own file
  Lock lock(core);
  EXPECT_EQ(core.data->sessionPath, gig);
}

TEST_F(SessionSaveThreads, ARunsOlderSaveNeverReplacesANewerOneUnderAnotherSpelling) {
  const fs::path linked = temp.path() / "linked";  // to the named-sessions folder
  const struct {
    const char* what;
    std::function<fs::path(const fs::path&)> spelling;  // of Gig.qvl in the given sessions folder
  } cases[] = {
      {"a dot folder", [](const fs::path& sessions) { return sessions / "." / "Gig.qvl"; }},
      {"a doubled separator", [](const fs::path& sessions) { return fs::path(sessions.string() + "//Gig.qvl"); }},
      {"up and back down", [](const fs::path& sessions) { return sessions / ".." / sessions.filename() / "Gig.qvl"; }},
      {"a linked folder",
       [&linked](const fs::path& sessions) {
         if (!fs::is_symlink(linked)) fs::create_directory_symlink(sessions, linked);
         return linked / "Gig.qvl";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectNewerSaveKept(temp.path(), fakes, c.spelling);
  }
}

// No link joins the two paths of a folder mounted twice: only the file itself does.
TEST_F(SessionSaveThreads, ARunsOlderSaveNeverReplacesANewerOneInAFolderMountedTwice) {
  fs::path sessions;
  {
    AppCore core(temp.path() / "data", temp.path() / "docs", fakes.services());
    sessions = core.sessionPathFor("Gig").parent_path();
  }
  fs::create_directories(sessions);
  const fs::path bound = temp.path() / "bound";
  fs::create_directories(bound);
  test::BindMount mount(sessions, bound);
  if (!mount.mounted()) GTEST_SKIP() << "mounting is not permitted here";
  expectNewerSaveKept(temp.path(), fakes, [&](const fs::path&) { return bound / "Gig.qvl"; });
}

// A listener on the calling thread may answer any event with a command: every event comes after
// the engine's locks are released, also those of a save and of a failed autosave (a full disk).
TEST_F(SessionSaveThreads, AListenerAnsweringASaveOrAFailedAutoSaveWithACommandNeverHangs) {
  struct Answer {
    const char* command;
    std::function<void(AppCore&)> run;
    std::function<bool(AppCore&)> took;  // the command had its effect
  };
  const std::vector<Answer> answers = {
      {"saveSession", [](AppCore& core) { core.saveSession(core.sessionPathFor("Answer")); },
       [](AppCore& core) { return fs::exists(core.sessionPathFor("Answer")); }},
      {"save", [](AppCore& core) { core.save(); }, [](AppCore& core) { return !core.unsavedEdits(); }},
      {"nudgeClip", [](AppCore& core) { core.nudgeClip(1, 1.0); },
       [](AppCore& core) { return position(core, 1) == 21.0; }},
      {"renameDevice", [](AppCore& core) { core.renameDevice(0, "Wide"); },
       [](AppCore& core) {
         Lock lock(core);
         return core.devices.list[0].label == "Wide";
       }},
      {"chooseCandidate", [](AppCore& core) { core.chooseCandidate(1, 1); },
       [](AppCore& core) { return position(core, 1) == 25.0; }},
      {"undoMove", [](AppCore& core) { core.undoMove(2); }, [](AppCore& core) { return !core.canUndoMove(2); }},
  };
  struct Trigger {
    const char* what;
    std::vector<Event> events;  // answered, each in a case of its own
    bool failure;               // answer only an event that tells a failure
    std::function<void(AppCore&)> run;
  };
  const std::vector<Trigger> triggers = {
      {"a save under a new name",
       {Event::sessionChanged, Event::sessionSaved, Event::message},
       false,
       [](AppCore& core) { core.saveSession(core.sessionPathFor("Other")); }},
      {"a nudge whose autosave fails",
       {Event::sessionSaved, Event::message},
       true,
       [](AppCore& core) {
         // The file's place is taken by a folder: the next write fails.
         fs::remove(core.settings.autoSavePath());
         fs::create_directories(core.settings.autoSavePath());
         core.nudgeClip(0, 1.0);
       }},
  };

  int index = 0;
  for (const Trigger& trigger : triggers) {
    for (const Event event : trigger.events) {
      for (const Answer& answer : answers) {
        SCOPED_TRACE(std::string(trigger.what) + ", event " + std::to_string(static_cast<int>(event)) + ", " +
                     answer.command);
        const fs::path folder = temp.path() / ("case" + std::to_string(index++));
        // Owned by the case's thread: a case that hangs keeps what it holds.
        auto core = std::make_shared<AppCore>(folder / "data", folder / "docs", fakes.services());
        auto took = std::make_shared<std::atomic<bool>>(false);
        const bool ended = endsWithin([core, took, &trigger, event, &answer] {
          installRun(*core);
          ASSERT_EQ(core->saveAs("Gig"), SaveOutcome::saved);
          ASSERT_TRUE(core->setClipPosition(2, "40"));  // an edit to undo
          core->flushAutoSave();                        // its autosave is not the one that fails
          auto answered = std::make_shared<std::promise<void>>();
          std::future<void> done = answered->get_future();
          auto once = std::make_shared<std::atomic<bool>>(false);
          AppCore* raw = core.get();
          core->setListener([raw, answered, once, event, &trigger, &answer](Event e, bool ok, const std::string&, int) {
            if (e != event || (trigger.failure && ok) || once->exchange(true)) return;
            answer.run(*raw);
            answered->set_value();
          });
          trigger.run(*core);
          done.wait();
          core->flushAutoSave();
          core->setListener({});
          *took = answer.took(*core);
        });
        ASSERT_TRUE(ended) << "hangs";
        EXPECT_TRUE(*took);
      }
    }
  }
}

// Each edit hands the session to the autosave writer and answers at once: the edits go on while a
// write is under way, only the newest of those waiting is written, and closing writes the last.
TEST_F(SessionSaveThreads, EditsGoOnWhileTheAutoSaveIsWrittenAndTheLastOneSurvivesClosing) {
  const fs::path autoSave = temp.path() / "data" / "sessions" / "last.qvl";
  std::promise<void> failed;
  std::promise<void> edited;
  std::shared_future<void> editsDone = edited.get_future().share();
  std::atomic<int> failures{0};
  std::atomic<bool> editsWaited{true};
  {
    AppCore core(temp.path() / "data", temp.path() / "docs", fakes.services());
    installRun(core);
    fs::create_directories(autoSave);  // the first write fails, and says so
    core.setListener([&, editsDone](Event event, bool ok, const std::string&, int) {
      if (event != Event::sessionSaved || ok) return;
      if (failures++ > 0) return;
      failed.set_value();
      // Held until the command thread made its next edits; an edit that waits for this write
      // would never come, and the bound ends the wait.
      editsWaited = editsDone.wait_for(120s) == std::future_status::ready;
    });
    core.nudgeClip(0, 1.0);
    ASSERT_EQ(failed.get_future().wait_for(120s), std::future_status::ready);
    for (int i = 0; i < 3; ++i) core.nudgeClip(0, 1.0);
    edited.set_value();
    core.flushAutoSave();
    EXPECT_EQ(position(core, 0), 14.0);
    EXPECT_EQ(failures, 2);  // the first write, then only the newest of the three waiting
    EXPECT_TRUE(editsWaited);

    fs::remove(autoSave);
    core.nudgeClip(0, 1.0);
  }
  EXPECT_EQ(storedPosition(autoSave, 0), 15.0);
}

}  // namespace
}  // namespace qvl::appcore
