// The data folder through the C interface: the snapshot tells the second engine on it, and the
// start leaves what is not ours there alone.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "foundation/temporary_name.h"
#include "support/ended_process.h"
#include "support/odd_entry.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

bool inUse(qvl_app* app) {
  char* reply = qvl_app_command(app, "snapshot", nullptr);
  const nlohmann::json snap = nlohmann::json::parse(reply ? reply : "{}");
  qvl_free(reply);
  return snap.at("dataFolderInUse").get<bool>();
}

TEST(DataFolder, TheSnapshotTellsTheSecondEngineOnTheFolder) {
  qvl::test::TempDir dir;
  const std::string data = (dir.path() / "data").string();
  qvl_app* first = qvl_app_create(data.c_str(), nullptr);
  qvl_app* second = qvl_app_create(data.c_str(), nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(inUse(first));
  EXPECT_TRUE(inUse(second));
  qvl_app_destroy(first);
  qvl_app* third = qvl_app_create(data.c_str(), nullptr);
  ASSERT_TRUE(third);
  EXPECT_FALSE(inUse(third));
  qvl_app_destroy(third);
  qvl_app_destroy(second);
}

// A lock file that is a link can be taken by neither engine: both say the folder is in use, and
// the link's target is never made.
TEST(DataFolder, ALinkedLockFileLeavesBothEnginesSayingTheFolderIsInUse) {
  qvl::test::TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path target = dir.path() / "target";
  fs::create_directories(data);
  ASSERT_TRUE(qvl::test::makeOddEntry(qvl::test::OddEntry::danglingLink, data / "quorvel.lock", target));
  qvl_app* first = qvl_app_create(data.c_str(), nullptr);
  qvl_app* second = qvl_app_create(data.c_str(), nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(inUse(first));
  EXPECT_TRUE(inUse(second));
  qvl_app_destroy(second);
  qvl_app_destroy(first);
  EXPECT_TRUE(qvl::test::oddEntryUnchanged(qvl::test::OddEntry::danglingLink, data / "quorvel.lock", target));
}

// The data folder may be the user's own: the current folder when none is given, or a link to a
// user's folder. At start only what our writers that ended left there goes, never a user's file
// that looks like a temporary one.
TEST(DataFolder, TheStartLeavesAUsersFilesInTheDataFolder) {
  qvl::test::TempDir dir;
  const fs::path home = dir.path() / "home";
  const pid_t ended = qvl::test::endedProcessId();
  ASSERT_GT(ended, 0);
  const std::string old = "." + std::to_string(ended) + "-";
  for (const bool current : {true, false}) {
    SCOPED_TRACE(current ? "the current folder" : "a link");
    fs::remove_all(home);
    fs::create_directories(home / "sessions");
    const fs::path users[] = {
        home / ("Thesis final.docx" + old + "2.tmp"),
        home / ("notes" + old + "1.tmp"),
        home / "sessions" / ("interview.wav" + old + "3.tmp"),
    };
    const fs::path ours[] = {
        home / qvl::temporaryFileName("settings.json", ended, 0),
        home / "sessions" / qvl::temporaryFileName("last.qvl", ended, 1),
    };
    for (const fs::path& file : users) std::ofstream(file) << "the user's";
    for (const fs::path& file : ours) std::ofstream(file) << "half written";

    const fs::path before = fs::current_path();
    if (current) fs::current_path(home);
    if (!current) fs::create_directory_symlink(home, dir.path() / "data");
    qvl_app* app = qvl_app_create(current ? nullptr : (dir.path() / "data").c_str(), nullptr);
    EXPECT_NE(app, nullptr);
    qvl_app_destroy(app);
    fs::current_path(before);
    fs::remove(dir.path() / "data");
    for (const fs::path& file : users) EXPECT_EQ(qvl::test::fileBytes(file), "the user's") << file;
    for (const fs::path& file : ours) EXPECT_FALSE(fs::exists(file)) << file;
  }
}

}  // namespace
