// Session saves from several threads at once, and session operations while a run is busy.

#include <atomic>
#include <fstream>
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
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;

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

  test::EventLog log;
  log.attach(core);
  core.saveSession(core.sessionPathFor("Busy"));
  core.newSession("New");
  core.reset();
  core.openSession(other);
  core.restoreAutoSave();
  core.importXml(xml);
  EXPECT_TRUE(log.events().empty());
  EXPECT_FALSE(fs::exists(core.sessionPathFor("Busy")));
  EXPECT_EQ(core.devices.list.size(), 2u);
  EXPECT_EQ(core.title(), "");
  EXPECT_EQ(core.state(), "running");

  // Save as still names the session; its file waits for the end of the run, and the answer says
  // nothing was written yet.
  EXPECT_FALSE(core.saveAs("Later"));
  EXPECT_EQ(log.codes(), std::vector<Event>{Event::sessionChanged});
  EXPECT_EQ(core.title(), "Later");
  EXPECT_FALSE(fs::exists(core.sessionPathFor("Later")));
  core.setListener({});
  core.cancel();
}

}  // namespace
}  // namespace qvl::appcore
