// Two programs on one data folder: the first keeps the autosave, the second leaves it alone and
// says so; what writers killed mid-write left behind goes when the folder is next taken.
#include <unistd.h>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "appcore/fake_runs.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "foundation/temporary_name.h"
#include "support/ended_process.h"
#include "support/odd_entry.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;

// One recorder file from 100 s and one camera clip at 110 s that the user may move.
AppCore::Run movableRun() {
  AppCore::Run run{"A1", {}};
  run.result.ok = true;
  session::ReferenceFile reference;
  reference.name = "ZOOM0001.WAV";
  reference.start = 100.0;
  reference.duration = 600;
  run.result.references.push_back(reference);
  session::ClipRun clip;
  clip.path = "/media/Day 1/C0010.MP4";
  clip.label = "V1";
  clip.duration = 30;
  clip.placement.decision = sync::PlacementDecision::placed;
  clip.placement.devicePosition = 110.0;
  clip.placement.precision = sync::OffsetPrecision::sample;
  run.result.clips.push_back(clip);
  return run;
}

void install(AppCore& core) {
  test::CoreLock lock(core);
  core.data->runs = {movableRun()};
  core.data->currentRecorder = 0;
  core.rebuildRows();
}

std::optional<double> storedPosition(const fs::path& autoSave) {
  const std::optional<SessionFileData> stored = readSessionFile(autoSave, nullptr);
  if (!stored || stored->runs.empty() || stored->runs[0].result.clips.empty()) return std::nullopt;
  return stored->runs[0].result.clips[0].placement.devicePosition;
}

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  std::unique_ptr<AppCore> makeCore() {
    return std::make_unique<AppCore>(temp.path() / "data", temp.path() / "docs", fakes.services());
  }

  test::TempDir temp;
  test::FakeRuns fakes;
};

// Each program edits 50 times and neither quits cleanly: the autosave is the first program's
// work, never a mix and never the second's over it; the second knows it keeps none.
TEST_F(DataFolderTest, TheSecondProgramLeavesTheAutoSaveToTheFirst) {
  auto first = makeCore();
  const auto second = makeCore();
  EXPECT_FALSE(first->dataFolderInUse());
  EXPECT_TRUE(second->dataFolderInUse());
  EXPECT_FALSE(first->snapshot().dataFolderInUse);
  EXPECT_TRUE(second->snapshot().dataFolderInUse);
  install(*first);
  install(*second);
  const fs::path autoSave = first->settings.autoSavePath();
  for (int edit = 1; edit <= 50; ++edit) {
    ASSERT_TRUE(first->setClipPosition(0, std::to_string(100 + edit)));
    ASSERT_TRUE(second->setClipPosition(0, std::to_string(300 + edit)));
    first->flushAutoSave();
    second->flushAutoSave();
    ASSERT_EQ(storedPosition(autoSave), 100.0 + edit) << edit;
  }
  // The end of a run in the second program leaves it alone too.
  const std::string before = test::fileBytes(autoSave);
  {
    test::CoreLock lock(*second);
    second->data->busy = true;
  }
  second->finishRun({movableRun()});
  EXPECT_EQ(second->state(), "done");
  EXPECT_EQ(test::fileBytes(autoSave), before);

  // The first one's end frees the folder for the next program; the second stays as it said.
  first.reset();
  EXPECT_FALSE(makeCore()->dataFolderInUse());
  EXPECT_TRUE(second->dataFolderInUse());
}

// A lock file that is not a plain file can be taken by neither program: both say the folder is in
// use and neither writes the autosave, so there are never two writers of it; the entry stays.
TEST_F(DataFolderTest, ALockEntryThatIsNotAPlainFileLeavesTheAutoSaveToNeither) {
  const fs::path data = temp.path() / "data";
  const fs::path target = temp.path() / "target";
  for (const test::OddEntry kind : test::kOddEntries) {
    SCOPED_TRACE(test::oddEntryName(kind));
    fs::remove_all(data);
    fs::remove_all(target);
    fs::create_directories(data);
    ASSERT_TRUE(test::makeOddEntry(kind, data / "quorvel.lock", target));
    const auto first = makeCore();
    const auto second = makeCore();
    EXPECT_TRUE(first->dataFolderInUse());
    EXPECT_TRUE(second->snapshot().dataFolderInUse);
    install(*first);
    install(*second);
    ASSERT_TRUE(first->setClipPosition(0, "120"));
    ASSERT_TRUE(second->setClipPosition(0, "130"));
    first->flushAutoSave();
    second->flushAutoSave();
    EXPECT_FALSE(fs::exists(data / "sessions" / "last.qvl"));
    EXPECT_TRUE(test::oddEntryUnchanged(kind, data / "quorvel.lock", target));
  }
}

// Writers killed mid-write (kill -9) leave their temporary files; the next program to take the
// folder removes them, and one that finds the folder taken leaves every file where it is.
TEST_F(DataFolderTest, LeftoversOfEndedWritersGoWhenTheFolderIsTaken) {
  const fs::path data = temp.path() / "data";
  auto holder = makeCore();
  const pid_t ended = test::endedProcessId();
  ASSERT_GT(ended, 0);
  const fs::path stale[] = {
      data / temporaryFileName("settings.json", ended, 0),
      data / "sessions" / temporaryFileName("last.qvl", ended, 1),
      data / "sessions" / temporaryFileName("last.qvl", ended, 2),
      data / "cache" / temporaryFileName("0123456789abcdef.qvfp", ended, 3),
      data / "preview" / temporaryFileName("C0010_1.wav", ended, 4),
  };
  const fs::path live = data / "sessions" / temporaryFileName("last.qvl", ::getpid(), 5);
  for (const fs::path& file : stale) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "half a session";
  }
  std::ofstream(live) << "being written";

  makeCore();
  for (const fs::path& file : stale) EXPECT_TRUE(fs::exists(file)) << file;
  holder.reset();
  makeCore();
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_EQ(test::fileBytes(live), "being written");
}

}  // namespace
}  // namespace qvl::appcore
