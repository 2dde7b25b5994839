// One synchronisation through the real runs: a recorder file and two cameras cut from the same
// soundtrack at known places.

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/text_table.h"
#include "exporter/media_description.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;

// Returns the destination so that a call can stand directly in a device's file list. copy_file
// throws if the fixture is missing or the target already exists, so each target path can be used
// once per temporary folder.
fs::path copied(const std::string& fixture, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(test::fixture(fixture), to);
  return to;
}

TEST(RunEndToEnd, CamerasCutFromTheRecordingArePlacedWhereTheyWereCut) {
  setLanguage("en");
  test::TempDir temp;
  const fs::path media = temp.path() / "Day1";
  AppCore core(temp.path() / "data", {});
  {
    // Held while the test reaches into core.devices directly, and released at the closing brace,
    // before the run starts.
    Lock lock(core);
    // Soundtrack 0-480 s on the recorder; the cameras hold 30-60 s and 100-140 s of it.
    core.devices.addDevice(true, {copied("shoot_V1_C0001.mp4", media / "CamA" / "C0001.MP4")}, "CamA");
    core.devices.addDevice(true, {copied("shoot_V1_C0002.mp4", media / "CamB" / "C0002.MP4")}, "CamB");
    core.devices.addDevice(false, {copied("shoot_rec_0001.wav", media / "Zoom" / "ZOOM0001.WAV")}, "Zoom");
  }
  test::EventLog log;
  log.attach(core);
  core.start();
  // A finished event is not taken as the end of the work: the loop below also waits for busy() to
  // turn false before results are read.
  ASSERT_TRUE(log.waitFor(Event::finished, 1, std::chrono::minutes(10)));
  while (core.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const test::RecordedEvent finished = log.events().back();
  EXPECT_TRUE(finished.ok);
  EXPECT_EQ(finished.text, "Done: 2 of 2 placed");
  EXPECT_EQ(core.state(), "done");
  EXPECT_EQ(core.recorders(), std::vector<std::string>{"A1"});
  EXPECT_EQ(core.frameRate(), 25.0);
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "data" / "sessions" / "last.qvl"));
  const std::vector<ResultRow> rows = core.rows();
  ASSERT_EQ(rows.size(), 2u);
  // Seconds on the recorder where each camera's cut begins, in the order the cameras were added.
  const double expected[] = {30.0, 100.0};
  // Needed for the direct reads of core.data below; the core's own getters were called before it
  // was taken.
  Lock lock(core);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].decision, "placed") << rows[i].fileName;
    const sync::ClipPlacement& placement = core.data->runs[0].result.clips[i].placement;
    ASSERT_TRUE(placement.devicePosition.has_value()) << rows[i].fileName;
    // The tolerance is one frame at 25 fps, 0.04 s, so the first clip passes from about 29.96 to
    // 30.04 s.
    EXPECT_NEAR(*placement.devicePosition, expected[i], 1.0 / 25) << rows[i].fileName;
  }
}

// The runs probe every clip before they start; a clip the probe could not read is not probed
// again by the exports that follow, as long as the file stays as it was.
TEST(RunEndToEnd, ExportsDoNotProbeAgainWhatTheRunCouldNotRead) {
  setLanguage("en");
  struct Case {
    const char* what;
    bool recorder;
  };
  // The same expectations hold whether the clips are matched to a recorder or only to another
  // camera.
  for (const Case& c : {Case{"recorder run", true}, Case{"cameras only", false}}) {
    SCOPED_TRACE(c.what);
    test::TempDir temp;
    const fs::path media = temp.path() / "Day1";
    std::vector<fs::path> broken;
    for (const char* name : {"C0002.MP4", "C0003.MP4"}) {
      broken.push_back(media / "CamA" / name);
      fs::create_directories(broken.back().parent_path());
      // One repeated byte, so there is no media to read. The later rewrite uses 1800 bytes instead
      // of 1700, so the file differs in size even if its modification time does not visibly move.
      std::ofstream(broken.back(), std::ios::binary) << std::string(1700, '\x5a');
    }
    // The service below captures this mutex and the map by reference, so both are declared before
    // the core and outlive it.
    std::mutex mutex;
    std::map<fs::path, int> described;
    RunServices services;
    services.describeMedia = [&](const fs::path& file, const audio::MeasuredChannels* measured) {
      {
        // Guards the count against calls from several threads, and is released before the real
        // description so that slow file reading is not serialised.
        const std::lock_guard lock(mutex);
        ++described[file];
      }
      return exporter::describeMedia(file, measured);
    };
    AppCore core(temp.path() / "data", {}, services);
    {
      Lock lock(core);
      std::vector<fs::path> camA = {copied("api_camera.mov", media / "CamA" / "C0001.MOV")};
      camA.insert(camA.end(), broken.begin(), broken.end());
      core.devices.addDevice(true, camA, "CamA");
      if (c.recorder)
        core.devices.addDevice(false, {copied("api_speech_noise.wav", media / "Zoom" / "ZOOM0001.WAV")}, "Zoom");
      else
        core.devices.addDevice(true, {copied("api_camera.mov", media / "CamB" / "D0001.MOV")}, "CamB");
    }
    test::EventLog log;
    log.attach(core);
    core.start();
    ASSERT_TRUE(log.waitFor(Event::finished, 1, std::chrono::minutes(5)));
    while (core.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(core.parkUnsynced());

    ASSERT_EQ(core.exportTo("fcpxml", temp.path() / "Day1.fcpxml"), WriteOutcome::written);
    ASSERT_EQ(core.exportTo("premiere", temp.path() / "Day1.xml"), WriteOutcome::written);
    // Counting began with the core, so 0 means that neither the run nor the two exports passed a
    // broken file to this service.
    for (const fs::path& file : broken) EXPECT_EQ(described[file], 0) << file;
    // Shows that the counter is really reached; without it the zeros above would also pass if the
    // service were never called.
    EXPECT_GE(described[media / "CamA" / "C0001.MOV"], 2);

    // A file rewritten since the run is looked at afresh.
    std::ofstream(broken[0], std::ios::binary) << std::string(1800, '\x5a');
    ASSERT_EQ(core.exportTo("fcpxml", temp.path() / "Day1.fcpxml"), WriteOutcome::written);
    // Only the rewritten file gains a call, from 0 to 1; its untouched neighbour stays at 0, so
    // one changed file does not discard what is known of the others.
    EXPECT_EQ(described[broken[0]], 1);
    EXPECT_EQ(described[broken[1]], 0);
  }
}

}  // namespace
}  // namespace qvl::appcore
