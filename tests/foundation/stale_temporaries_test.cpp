#include "foundation/stale_temporaries.h"

#include <unistd.h>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/temporary_name.h"
#include "support/ended_process.h"
#include "support/test_paths.h"

namespace qvl {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryName, OnlyTheExactNamingOfAWriterNamesItsProcess) {
  EXPECT_EQ(temporaryFileName("/data/sessions/last.qvl", 4242, 7), "last.qvl.4242-7.tmp");
  const std::string longName(300, 'a');
  const std::string cut = temporaryFileName(fs::path("/x") / longName, 5, 0);
  EXPECT_EQ(cut, std::string(200, 'a') + ".5-0.tmp");

  struct Case {
    std::string name;
    std::optional<int64_t> writer;
  };
  const Case cases[] = {
      {"last.qvl.4242-7.tmp", 4242},
      {"settings.json.1-0.tmp", 1},
      {"0123456789abcdef.qvfp.2147483647-18446744073709551615.tmp", 2147483647},
      {"a.b-c.12-3.tmp", 12},
      {cut, 5},
      {std::string(201, 'a') + ".5-0.tmp", std::nullopt},  // longer than any stem made
      {"last.qvl.tmp", std::nullopt},
      {"settings.json.tmp", std::nullopt},
      {"last.qvl.4242.tmp", std::nullopt},
      {"last.qvl.4242-.tmp", std::nullopt},
      {"last.qvl.-7.tmp", std::nullopt},
      {".4242-7.tmp", std::nullopt},
      {"4242-7.tmp", std::nullopt},
      {"last.qvl.0-7.tmp", std::nullopt},  // no process has the id 0; kill(0) means the group
      {"last.qvl.04242-7.tmp", std::nullopt},
      {"last.qvl.4242-07.tmp", std::nullopt},
      {"last.qvl.+4242-7.tmp", std::nullopt},
      {"last.qvl.-4242-7.tmp", std::nullopt},
      {"last.qvl. 4242-7.tmp", std::nullopt},
      {"last.qvl.2147483648-7.tmp", std::nullopt},
      {"last.qvl.4242-18446744073709551616.tmp", std::nullopt},
      {"last.qvl.4242-7.TMP", std::nullopt},
      {"last.qvl.4242-7.tmp.bak", std::nullopt},
      {"last.qvl.4242-7x.tmp", std::nullopt},
      {"sessions/last.qvl.4242-7.tmp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(temporaryFileWriter(c.name), c.writer) << c.name;
}

void write(const fs::path& file) { std::ofstream(file) << "bytes"; }

std::string tmpName(const std::string& stem, pid_t pid, int n) { return temporaryFileName(stem, pid, n); }

// The data folder after writers were killed, beside files that are not theirs or whose writer runs.
TEST(StaleTemporaries, OnlyRegularFilesOfEndedWritersGo) {
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  for (const char* sub : {"sessions", "cache", "other"}) fs::create_directories(data / sub);
  fs::create_directories(dir.path() / "elsewhere");
  const pid_t ended = test::endedProcessId();
  ASSERT_GT(ended, 0);

  const fs::path gone[] = {
      data / tmpName("settings.json", ended, 0),
      data / "sessions" / tmpName("last.qvl", ended, 3),
      data / "cache" / tmpName("0123456789abcdef.qvfp", ended, 1),
  };
  for (const fs::path& file : gone) write(file);

  const fs::path target = dir.path() / "elsewhere" / "precious";
  write(target);
  const fs::path kept[] = {
      data / "sessions" / tmpName("last.qvl", ::getpid(), 2),   // this process writes it now
      data / "sessions" / tmpName("last.qvl", ::getppid(), 2),  // so may the one that started it
      data / "sessions" / "last.qvl.tmp",
      data / "sessions" / "last.qvl",
      data / "sessions" / (tmpName("last.qvl", ended, 4) + ".bak"),
      data / "sessions" / ("last.qvl." + std::to_string(ended) + "-04.tmp"),
      data / "other" / tmpName("notes.txt", ended, 5),  // a folder not named
      dir.path() / "elsewhere" / tmpName("last.qvl", ended, 6),
      target,
  };
  for (const fs::path& file : kept) write(file);
  const fs::path folder = data / "sessions" / tmpName("last.qvl", ended, 7);
  fs::create_directory(folder);
  const fs::path link = data / "cache" / tmpName("x.qvfp", ended, 8);
  fs::create_symlink(target, link);
  // A sub-folder that is a link to another folder is not entered.
  fs::create_directory_symlink(dir.path() / "elsewhere", data / "preview");

  EXPECT_EQ(removeStaleTemporaries(data, {"sessions", "cache", "preview", "missing"}), std::size(gone));
  for (const fs::path& file : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
  for (const fs::path& file : kept) EXPECT_EQ(test::fileBytes(file), "bytes") << file;
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(removeStaleTemporaries(dir.path() / "no such folder", {"sessions"}), 0u);
}

}  // namespace
}  // namespace qvl
