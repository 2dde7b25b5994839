/*
 * Checks the application core from outside: tests seed its runs, devices or busy flag directly
 * under the core's own lock, then read the result through its public calls. Rows are derived data,
 * so a test that changes runs or placements behind the core's back has to rebuild them before
 * reading. Listeners are recorded in an event log, which lets a test pin both the order of events
 * and whether the lock was free when they ran. The seeding lock is held in a small scope that ends
 * before the listener-raising operations are called.
 */
#include "appcore/app_core.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;

// Expected strings are compared in English, so the language is set before each test and put back
// after it, whatever the test did in between.
class AppCoreTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  void TearDown() override { setLanguage("en"); }

  // Keeps decision and position in agreement: a position gives a placed clip, nullopt gives one
  // that was not found. Tests that need another decision overwrite it afterwards.
  session::ClipRun clipAt(const std::string& path, std::optional<double> position) {
    session::ClipRun clip;
    clip.path = path;
    clip.label = "V1";
    clip.duration = 30;
    clip.placement.devicePosition = position;
    clip.placement.decision = position ? sync::PlacementDecision::placed : sync::PlacementDecision::notFound;
    return clip;
  }

  // Replaces all earlier runs and rebuilds the rows under the same lock, so no reader can see new
  // runs with old rows. The lock is gone on return, leaving the caller free to use the public
  // operations.
  void installRuns(std::vector<AppCore::Run> runs) {
    Lock lock(core);
    core.data->runs = std::move(runs);
    core.rebuildRows();
  }

  // Must stay declared before the core: members are destroyed in reverse order, so the core is
  // gone before the folder it works in.
  test::TempDir temp;
  AppCore core{temp.path() / "data", temp.path() / "docs"};
};

// The frame rate and park option are compared with the settings, not with literals, so a changed
// default does not break the test.
TEST_F(AppCoreTest, StartsIdleWithTheSettingsFrameRateAndParkOption) {
  EXPECT_EQ(core.state(), "idle");
  EXPECT_FALSE(core.busy());
  EXPECT_FALSE(core.hasResult());
  EXPECT_EQ(core.frameRate(), core.settings.values.defaultFps);
  EXPECT_EQ(core.parkUnsynced(), core.settings.values.parkUnsynced);
  EXPECT_EQ(core.progress(), 0.0);
  EXPECT_EQ(core.progressText(), "");
  EXPECT_TRUE(core.recorders().empty());
  EXPECT_EQ(core.currentRecorder(), 0);
  EXPECT_TRUE(fs::is_directory(temp.path() / "data"));
}

TEST_F(AppCoreTest, StateReportsRunningBeforeImportedBeforeDone) {
  struct Case {
    bool busy, imported, runs;
    const char* state;
    bool hasResult;
  };
  // Each row sets flags that compete. With an imported timeline and runs both present the state is
  // "imported"; with busy added to either one it is "running", and hasResult turns false although
  // the data is still there.
  const Case cases[] = {
      {false, false, false, "idle", false},   {false, false, true, "done", true},
      {false, true, false, "imported", true}, {false, true, true, "imported", true},
      {true, true, false, "running", false},  {true, false, true, "running", false},
  };
  for (const Case& c : cases) {
    {
      Lock lock(core);
      core.data->busy = c.busy;
      core.data->imported.reset();
      if (c.imported) core.data->imported = session::ImportedTimeline{};
      core.data->runs.clear();
      if (c.runs) core.data->runs.push_back({"A1", {}});
    }
    EXPECT_EQ(core.state(), c.state) << c.busy << c.imported << c.runs;
    EXPECT_EQ(core.hasResult(), c.hasResult) << c.busy << c.imported << c.runs;
  }
  // The last case leaves the busy flag set with no work behind it, so it is cleared before the
  // fixture destroys the core.
  Lock lock(core);
  core.data->busy = false;
}

// The rule behind the table: at least one enabled camera with files, plus at least one more
// enabled device with files, of either kind. A disabled or empty device counts as absent.
TEST_F(AppCoreTest, CanStartCountsOnlyEnabledDevicesWithFiles) {
  struct Source {
    bool camera;
    int files;
    bool enabled;
  };
  struct Case {
    std::vector<Source> sources;
    bool canStart;
  };
  const Case cases[] = {
      {{{true, 3, true}}, false},                     // one camera alone
      {{{true, 1, true}, {true, 2, true}}, true},     // two cameras
      {{{true, 1, true}, {true, 2, false}}, false},   // the second one disabled
      {{{true, 1, true}, {true, 0, true}}, false},    // the second one empty
      {{{true, 1, true}, {false, 0, true}}, false},   // a recorder without files
      {{{true, 1, true}, {false, 2, true}}, true},    // camera and recorder
      {{{true, 1, true}, {false, 2, false}}, false},  // disabled recorder
      {{{false, 2, true}, {false, 2, true}}, false},  // recorders alone
      {{{true, 0, true}, {true, 0, true}, {false, 1, true}}, false},
  };
  for (const Case& c : cases) {
    core.clearDevices();
    {
      Lock lock(core);
      for (const Source& source : c.sources) {
        std::vector<fs::path> files;
        // The paths name nothing on disk; only how many files a device has matters here.
        for (int i = 0; i < source.files; ++i) files.push_back("/m/f" + std::to_string(i) + ".mp4");
        // Straight into the list: the list's own adder refuses a device without files.
        core.devices.list.push_back(
            {core.devices.nextLabel(source.camera), source.camera, files, "/m", source.enabled});
      }
    }
    EXPECT_EQ(core.canStart(), c.canStart) << c.sources.size();
  }
  {
    Lock lock(core);
    core.data->busy = true;
  }
  EXPECT_FALSE(core.canStart());  // the last case could start, but not while busy
  Lock lock(core);
  core.data->busy = false;
}

TEST_F(AppCoreTest, FrameRateKeepsOnlyOneTo240) {
  // The order of the cases matters, since a refused rate leaves the one set before it. After 1 is
  // accepted, 0.5, 241 and NaN all still read 1; after 29.97, infinity and -25 still read 29.97.
  // Both limits, 1 and 240, are themselves accepted.
  const std::pair<double, double> cases[] = {
      {240, 240},
      {1, 1},
      {0.5, 1},
      {241, 1},
      {std::nan(""), 1},
      {29.97, 29.97},
      {std::numeric_limits<double>::infinity(), 29.97},
      {-25, 29.97},
  };
  for (const auto& [fps, kept] : cases) {
    core.setFrameRate(fps);
    EXPECT_EQ(core.frameRate(), kept) << fps;
  }
}

// The steps climb from the weakest source to the strongest without removing the earlier ones, so
// each new name is shown to win over those already there. A run without clips has no folder to
// offer and gets the fixed name; no run at all gives an empty one.
TEST_F(AppCoreTest, SessionNameFallsBackFromTitleToTimelineToClipFolder) {
  EXPECT_EQ(core.sessionName(), "");
  installRuns({{"A1", {}}});
  EXPECT_EQ(core.sessionName(), "Quorvel");
  session::SessionResult result;
  result.clips.push_back(clipAt("/media/Day1/CamA/C0001.MP4", 1.0));
  installRuns({{"A1", result}});
  EXPECT_EQ(core.sessionName(), "CamA");
  {
    Lock lock(core);
    core.data->imported = session::ImportedTimeline{};
    core.data->imported->name = "Concert";
  }
  EXPECT_EQ(core.sessionName(), "Concert");
  {
    Lock lock(core);
    core.data->title = "Gig";
  }
  EXPECT_EQ(core.sessionName(), "Gig");
}

TEST_F(AppCoreTest, CurrentRecorderChangesOnlyToAnotherValidRun) {
  session::SessionResult first, second;
  first.clips.push_back(clipAt("/m/a/C1.MP4", 1.0));
  second.clips.push_back(clipAt("/m/a/C1.MP4", 2.0));
  second.clips.push_back(clipAt("/m/a/C2.MP4", std::nullopt));
  second.references.push_back({});
  installRuns({{"A1", first}, {"A2", second}});
  test::EventLog log;
  log.attach(core);

  EXPECT_EQ(core.recorders(), (std::vector<std::string>{"A1", "A2"}));
  EXPECT_FALSE(core.camerasOnly());
  // 0 is already current, 2 is one past the last run and -1 is below the first; none may raise an
  // event or change the rows.
  for (int ignored : {0, 2, -1}) core.setCurrentRecorder(ignored);
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(core.rows().size(), 1u);

  core.setCurrentRecorder(1);
  EXPECT_EQ(log.codes(), std::vector<Event>{Event::stateChanged});
  EXPECT_EQ(core.currentRecorder(), 1);
  // Two rows instead of one show that the rows were rebuilt for the second run, not just the index
  // moved.
  ASSERT_EQ(core.rows().size(), 2u);
  EXPECT_EQ(core.rows()[0].position, "0:02.000");
  const RowCounts counts = core.counts();
  EXPECT_EQ(counts.total, 2);
  EXPECT_EQ(counts.placed, 1);
  EXPECT_EQ(counts.notFound, 1);
}

TEST_F(AppCoreTest, CamerasOnlyIsOneRunWithoutRecorderFiles) {
  installRuns({{"Cameras", {}}});
  EXPECT_TRUE(core.camerasOnly());
  // The label stays the same, so it is the second run that turns the answer to false.
  installRuns({{"Cameras", {}}, {"A1", {}}});
  EXPECT_FALSE(core.camerasOnly());
}

TEST_F(AppCoreTest, DeviceEventsFollowTheirMessagesAfterTheLockIsReleased) {
  test::EventLog log;
  log.attach(core, /*probeLock=*/true);
  const fs::path empty = temp.path() / "empty";
  fs::create_directories(empty);

  // An empty folder adds no device, yet the change event still follows the message.
  core.addPaths("auto", {empty});
  std::vector<test::RecordedEvent> events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, Event::message);
  EXPECT_EQ(events[0].text, "No media files in " + u8str(empty));
  EXPECT_EQ(events[1].event, Event::devicesChanged);
  for (const auto& e : events) EXPECT_TRUE(e.unlocked) << static_cast<int>(e.event);

  {
    Lock lock(core);
    core.devices.addDevice(true, {"/m/a.mp4"}, "/m");
    core.devices.addDevice(true, {"/m/b.mp4"}, "/m");
  }
  log.clear();
  // The two devices added above took the labels V1 and V2, so giving the second one the first
  // one's name is refused.
  EXPECT_FALSE(core.renameDevice(1, "V1"));
  events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, Event::message);
  EXPECT_EQ(events[0].text, "The name \"V1\" is already taken");
  EXPECT_EQ(events[1].event, Event::devicesChanged);
  for (const auto& e : events) EXPECT_TRUE(e.unlocked) << static_cast<int>(e.event);

  log.clear();
  EXPECT_TRUE(core.renameDevice(1, "Stage"));
  core.setDeviceEnabled(0, false);
  // Index 7 is far past the two devices, but the call still raises its one change event and no
  // message, which is why four events are expected below.
  core.removeDevice(7);
  core.clearDevices();
  EXPECT_EQ(log.codes(), std::vector<Event>(4, Event::devicesChanged));
  for (const auto& e : log.events()) EXPECT_TRUE(e.unlocked);

  // Later messages of the list still reach the listener.
  log.clear();
  // Attached again without the probe: the message below is sent while this test holds the lock, so
  // a probe would wait out its two seconds and report the lock as held.
  log.attach(core);
  {
    Lock lock(core);
    core.devices.onMessage("direct");
  }
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].text, "direct");
}

TEST_F(AppCoreTest, EditedRowPointsAtTheCandidateOfTheRunsOwnPlacement) {
  session::SessionResult result;
  session::ReferenceFile reference;
  reference.name = "ZOOM0001.WAV";
  reference.start = 100.0;
  result.references.push_back(reference);
  session::ClipRun clip = clipAt("/m/day/C0007.MP4", 110.0);
  clip.placement.decision = sync::PlacementDecision::needsReview;
  clip.placement.alternativePosition = 130.0;
  // Offsets are relative to the reference, which starts at 100 s: 10.2 becomes 110.2, too close to
  // the placement at 110 to be listed, and 50 becomes 150. With the alternative at 130 the list is
  // 110, 130, 150, shown as 1:50, 2:10 and 2:30.
  sync::SyncResult pair;
  pair.status = sync::SyncStatus::reliable;
  pair.hasOffset = true;
  pair.offsetSeconds = 10.2;  // within half a second of the decision: not listed again
  pair.alternativeOffset = 50.0;
  clip.results.push_back(pair);
  result.clips.push_back(clip);
  installRuns({{"A1", result}});

  ResultRow row = core.rows().at(0);
  EXPECT_FALSE(row.edited);
  EXPECT_EQ(row.candidates, (std::vector<std::string>{"1:50.000", "2:10.000", "2:30.000"}));
  EXPECT_EQ(row.autoIndex, 0);

  // The user picked the third place: the run's placement is kept for undo, the list frozen.
  {
    Lock lock(core);
    sync::ClipPlacement& placement = core.data->runs[0].result.clips[0].placement;
    // The key is run index, then clip index. The placement is a reference into the run, so the
    // undo copy has to be taken before the lines below overwrite it.
    core.data->undoStore[{0, 0}] = {placement, false};
    core.data->candidateCache[{0, 0}] = {110.0, 130.0, 150.0};
    // The old position moves to the alternative first; swapping this line with the next would
    // store 150 twice and lose 110.
    placement.alternativePosition = placement.devicePosition;
    placement.devicePosition = 150.0;
    placement.decision = sync::PlacementDecision::placed;
    placement.note = "chosen by ear";
    core.rebuildRows();
  }
  row = core.rows().at(0);
  EXPECT_TRUE(row.edited);
  EXPECT_EQ(row.decision, "chosen");
  EXPECT_EQ(row.candidates, (std::vector<std::string>{"1:50.000", "2:10.000", "2:30.000"}));
  EXPECT_EQ(row.autoIndex, 0);

  // An entry of another run is not this row's.
  {
    Lock lock(core);
    core.data->undoStore.clear();
    core.data->undoStore[{1, 0}] = {};
    core.rebuildRows();
  }
  row = core.rows().at(0);
  EXPECT_FALSE(row.edited);
  // With no undo entry for run 0, clip 0, the placement at 150 counts as the run's own, and that
  // is the third entry of the frozen list.
  EXPECT_EQ(row.autoIndex, 2);
}

TEST_F(AppCoreTest, SettingsChangeRebuildsRowsInTheNewFormat) {
  session::SessionResult result;
  result.clips.push_back(clipAt("/m/a/C1.MP4", 1.5));
  installRuns({{"A1", result}});
  test::EventLog log;
  log.attach(core);
  {
    Lock lock(core);
    SettingsValues values = core.settings.values;
    values.positionFormat = "timecode";
    core.settings.setValues(values);
  }
  // Called after the lock's scope ends, because it notifies the listener. The mutex is recursive,
  // so a call inside the scope would not block but would run the listener under the lock.
  core.settingsChanged();
  EXPECT_EQ(core.rows().at(0).position, "00:00:01:12");
  EXPECT_EQ(log.codes(), std::vector<Event>{Event::stateChanged});
}

TEST_F(AppCoreTest, WithoutListenerEveryOperationStillWorks) {
  core.addPaths("auto", {temp.path() / "missing"});
  core.setCurrentRecorder(3);
  core.settingsChanged();
  core.clearDevices();
  core.setParkUnsynced(false);
  EXPECT_FALSE(core.parkUnsynced());
  core.emitEvent(Event::message, true, "dropped", -1);
  // An empty listener set on purpose is a separate case from one never set, so the event is sent
  // once in each state.
  core.setListener({});
  core.emitEvent(Event::message, true, "dropped", -1);
}

}  // namespace
}  // namespace qvl::appcore
