/*
 * Checks that a file's contents are replaced as a whole or, on failure, left as they were, with no
 * temporary file left behind. Tests compare the bytes on disk, the names in the folder and the
 * kind of failure reported. They go on to targets that need other handling: devices, pipes,
 * folders, symbolic links and a file that several threads write at once.
 */
#include "foundation/replace_file.h"

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/named_pipe.h"
#include "support/test_paths.h"

namespace qvl {
namespace {

using test::FileSizeLimit;
namespace fs = std::filesystem;

// Every name in the folder, sorted: what a write left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so the lists could not be compared unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFileContents, ReplacesWholeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const auto file = dir.path() / "report.csv";
  ASSERT_TRUE(replaceFileContents(file, "a long first version\n"));
  // The second text is shorter, so a tail of the first would show if the file were overwritten
  // without being cut.
  ASSERT_TRUE(replaceFileContents(file, "short\n"));
  EXPECT_EQ(test::fileBytes(file), "short\n");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"report.csv"});
  ReplaceFailure failure = ReplaceFailure::none;
  EXPECT_FALSE(replaceFileContents(dir.path() / "no such folder" / "x.csv", "x", &failure));
  EXPECT_EQ(failure, ReplaceFailure::open);
}

TEST(ReplaceFileContents, AFailedWriteKeepsTheEarlierFile) {
  test::TempDir dir;
  const auto file = dir.path() / "Wedding.fcpxml";
  ASSERT_TRUE(replaceFileContents(file, "earlier export"));
  {
    // 100000 bytes cannot fit under a limit of 4096, so the call gets past opening and fails while
    // writing. The inner block ends the limiter's life before the checks that follow.
    const FileSizeLimit full(4096);
    ReplaceFailure failure = ReplaceFailure::none;
    EXPECT_FALSE(replaceFileContents(file, std::string(100000, 'x'), &failure));
    EXPECT_EQ(failure, ReplaceFailure::write);
  }
  EXPECT_EQ(test::fileBytes(file), "earlier export");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Wedding.fcpxml"});
}

TEST(ReplaceFileContents, ADeviceIsWrittenInPlaceNeverReplaced) {
  ReplaceFailure failure = ReplaceFailure::none;
  // On Linux /dev/full opens normally and fails each write for lack of space, hence a write
  // failure and not an open one. Renaming a new file over it would turn the device into a regular
  // file, which the S_ISCHR check would catch.
  EXPECT_FALSE(replaceFileContents("/dev/full", "bytes that find no room", &failure));
  EXPECT_EQ(failure, ReplaceFailure::write);
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_FALSE(std::filesystem::exists("/dev/full.tmp"));
  EXPECT_TRUE(replaceFileContents("/dev/null", "gone"));
}

TEST(ReplaceFileContents, APipeOrFolderInTheFilesPlaceIsRefusedAtOnce) {
  test::TempDir dir;
  const auto pipe = dir.path() / "report.csv";
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  // Starts as true, so the false expected below has to come from the call itself.
  bool written = true;
  ReplaceFailure failure = ReplaceFailure::none;
  // Opening a pipe for writing normally waits for a reader, and there is none here, so the call's
  // return is checked as well as its result.
  EXPECT_TRUE(test::returnsPromptly([&] { written = replaceFileContents(pipe, "file,track\n", &failure); }, pipe));
  EXPECT_FALSE(written);
  EXPECT_EQ(failure, ReplaceFailure::open);
  EXPECT_TRUE(test::isNamedPipe(pipe));

  const auto folder = dir.path() / "Wedding.fcpxml";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(replaceFileContents(folder, "<fcpxml/>", &failure));
  EXPECT_EQ(failure, ReplaceFailure::open);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Upper case sorts before lower case, so "Wedding" comes ahead of "report".
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Wedding.fcpxml", "report.csv"}));
}

TEST(ReplaceFileContents, WhatLiesAtTheOldTemporaryNameIsTheUsersAndStays) {
  test::TempDir dir;
  const auto file = dir.path() / "settings.json";
  // This is the target's name with ".tmp" added. A pipe there shows whether the writer touches
  // that name, since a plain open of it for writing would block.
  const auto pipe = dir.path() / "settings.json.tmp";
  const auto own = dir.path() / "last.qvl.tmp";
  ASSERT_TRUE(test::makeNamedPipe(pipe));
  std::ofstream(own) << "the user's own notes";
  bool written = false;
  EXPECT_TRUE(test::returnsPromptly([&] { written = replaceFileContents(file, "{}"); }, pipe));
  EXPECT_TRUE(written);
  ASSERT_TRUE(replaceFileContents(dir.path() / "last.qvl", "{}"));
  EXPECT_EQ(test::fileBytes(file), "{}");
  EXPECT_TRUE(test::isNamedPipe(pipe));
  EXPECT_EQ(test::fileBytes(own), "the user's own notes");
}

TEST(ReplaceFileContents, ALinkStaysALinkAndItsFileKeepsItsPermissions) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "private");
  const auto real = dir.path() / "private" / "Gig.qvl";
  std::ofstream(real) << "old";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  const auto link = dir.path() / "Gig.qvl";
  // A relative link target counts from the folder of the link, not from the current folder, so the
  // writer has to resolve it that way.
  fs::create_symlink(fs::path("private") / "Gig.qvl", link);
  const auto dangling = dir.path() / "new.qvl";
  // The link's target does not exist yet; the write has to create it in "private" and leave the
  // link in place.
  fs::create_symlink(fs::path("private") / "new.qvl", dangling);

  const auto plain = dir.path() / "private" / "settings.json";
  std::ofstream(plain) << "{}";
  // Group read makes this mode 0640 against 0600 for the other file, so one fixed mode for all new
  // files could not pass both checks.
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_TRUE(replaceFileContents(plain, "{\"language\":\"en\"}"));
  EXPECT_EQ(fs::status(plain).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(replaceFileContents(link, "new"));
  ASSERT_TRUE(replaceFileContents(dangling, "made"));
  // A rename onto the link's own path would have put a regular file in its place.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::fileBytes(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(test::fileBytes(dir.path() / "private" / "new.qvl"), "made");
  EXPECT_EQ(namesIn(dir.path() / "private"), (std::vector<std::string>{"Gig.qvl", "new.qvl", "settings.json"}));
}

// Two windows on one data folder save the same settings and autosave at once.
TEST(ReplaceFileContents, WritersOfOneTargetNeverSpoilEachOthersWrite) {
  test::TempDir dir;
  const auto file = dir.path() / "last.qvl";
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (char mark = 'a'; mark < 'a' + 6; ++mark) {
    // The mark is copied because the loop goes on changing it; the other locals are taken by
    // reference and outlive the threads, which are joined below.
    writers.emplace_back([&, mark] {
      const std::string bytes(200000, mark);
      for (int i = 0; i < 20; ++i) failures += !replaceFileContents(file, bytes);
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  const std::string last = test::fileBytes(file);
  // Has to stop the test on a wrong size, because front() on an empty string is undefined.
  ASSERT_EQ(last.size(), 200000u);
  // Each writer uses a single letter, so bytes mixed from two writers would differ from the first
  // one.
  EXPECT_EQ(last, std::string(last.size(), last.front()));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"last.qvl"});
}

}  // namespace
}  // namespace qvl
