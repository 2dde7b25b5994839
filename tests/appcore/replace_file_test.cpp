/*
 * Checks that replaceFileContents either puts the whole new text in place or leaves what was
 * there, and clears away the ".tmp" neighbour it works through. Besides ordinary files it meets a
 * write that runs out of room, devices, named pipes and folders. The calls that could hang on a
 * pipe run under a helper that checks they return promptly.
 */
#include "appcore/replace_file.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/named_pipe.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

using test::FileSizeLimit;

TEST(ReplaceFileContents, ReplacesWholeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const auto file = dir.path() / "report.csv";
  ASSERT_TRUE(replaceFileContents(file, "a long first version\n"));
  // The second text is shorter, so an overwrite without truncation would leave the tail of the
  // first.
  ASSERT_TRUE(replaceFileContents(file, "short\n"));
  EXPECT_EQ(test::fileBytes(file), "short\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.csv.tmp"));
  // A missing folder is reported as failure, not created.
  EXPECT_FALSE(replaceFileContents(dir.path() / "no such folder" / "x.csv", "x"));
}

TEST(ReplaceFileContents, AFailedWriteKeepsTheEarlierFile) {
  test::TempDir dir;
  const auto file = dir.path() / "Wedding.fcpxml";
  ASSERT_TRUE(replaceFileContents(file, "earlier export"));
  {
    // 100000 bytes cannot fit under a limit of 4096, so the write fails partway. The limit lives
    // in this block and is gone before the checks below.
    const FileSizeLimit full(4096);
    EXPECT_FALSE(replaceFileContents(file, std::string(100000, 'x')));
  }
  EXPECT_EQ(test::fileBytes(file), "earlier export");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Wedding.fcpxml.tmp"));
}

TEST(ReplaceFileContents, ADeviceIsWrittenInPlaceNeverReplaced) {
  // On Linux, writes to /dev/full fail for lack of space. The checks after it make sure that the
  // node is still a character device, which a rename over it would have changed.
  EXPECT_FALSE(replaceFileContents("/dev/full", "bytes that find no room"));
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
  // Starts as the opposite of the expected result, so a call that did not finish cannot pass.
  // Opening a pipe for writing normally waits for a reader, hence the timed call.
  bool written = true;
  EXPECT_TRUE(test::returnsPromptly([&] { written = replaceFileContents(pipe, "file,track\n"); }, pipe));
  EXPECT_FALSE(written);
  EXPECT_TRUE(test::isNamedPipe(pipe));

  const auto folder = dir.path() / "Wedding.fcpxml";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(replaceFileContents(folder, "<fcpxml/>"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Wedding.fcpxml.tmp"));
}

TEST(ReplaceFileContents, APipeLeftAtTheTemporaryNameIsReplacedNotOpened) {
  test::TempDir dir;
  const auto file = dir.path() / "settings.json";
  const auto tmp = dir.path() / "settings.json.tmp";
  // The pipe sits where the temporary file goes. Opening it would block; the call has to remove it
  // and still deliver the file.
  ASSERT_TRUE(test::makeNamedPipe(tmp));
  bool written = false;
  EXPECT_TRUE(test::returnsPromptly([&] { written = replaceFileContents(file, "{}"); }, tmp));
  EXPECT_TRUE(written);
  EXPECT_EQ(test::fileBytes(file), "{}");
  EXPECT_FALSE(std::filesystem::exists(tmp));
}

}  // namespace
}  // namespace qvl::appcore
