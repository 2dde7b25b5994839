#include "foundation/replace_file.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/named_pipe.h"
#include "support/test_paths.h"

namespace qvl {
namespace {

using test::FileSizeLimit;

TEST(ReplaceFileContents, ReplacesWholeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const auto file = dir.path() / "report.csv";
  ASSERT_TRUE(replaceFileContents(file, "a long first version\n"));
  ASSERT_TRUE(replaceFileContents(file, "short\n"));
  EXPECT_EQ(test::fileBytes(file), "short\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.csv.tmp"));
  ReplaceFailure failure = ReplaceFailure::none;
  EXPECT_FALSE(replaceFileContents(dir.path() / "no such folder" / "x.csv", "x", &failure));
  EXPECT_EQ(failure, ReplaceFailure::open);
}

TEST(ReplaceFileContents, AFailedWriteKeepsTheEarlierFile) {
  test::TempDir dir;
  const auto file = dir.path() / "Wedding.fcpxml";
  ASSERT_TRUE(replaceFileContents(file, "earlier export"));
  {
    const FileSizeLimit full(4096);
    ReplaceFailure failure = ReplaceFailure::none;
    EXPECT_FALSE(replaceFileContents(file, std::string(100000, 'x'), &failure));
    EXPECT_EQ(failure, ReplaceFailure::write);
  }
  EXPECT_EQ(test::fileBytes(file), "earlier export");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Wedding.fcpxml.tmp"));
}

TEST(ReplaceFileContents, ADeviceIsWrittenInPlaceNeverReplaced) {
  ReplaceFailure failure = ReplaceFailure::none;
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
  bool written = true;
  ReplaceFailure failure = ReplaceFailure::none;
  EXPECT_TRUE(test::returnsPromptly([&] { written = replaceFileContents(pipe, "file,track\n", &failure); }, pipe));
  EXPECT_FALSE(written);
  EXPECT_EQ(failure, ReplaceFailure::open);
  EXPECT_TRUE(test::isNamedPipe(pipe));

  const auto folder = dir.path() / "Wedding.fcpxml";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(replaceFileContents(folder, "<fcpxml/>", &failure));
  EXPECT_EQ(failure, ReplaceFailure::open);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Wedding.fcpxml.tmp"));
}

TEST(ReplaceFileContents, APipeLeftAtTheTemporaryNameIsReplacedNotOpened) {
  test::TempDir dir;
  const auto file = dir.path() / "settings.json";
  const auto tmp = dir.path() / "settings.json.tmp";
  ASSERT_TRUE(test::makeNamedPipe(tmp));
  bool written = false;
  EXPECT_TRUE(test::returnsPromptly([&] { written = replaceFileContents(file, "{}"); }, tmp));
  EXPECT_TRUE(written);
  EXPECT_EQ(test::fileBytes(file), "{}");
  EXPECT_FALSE(std::filesystem::exists(tmp));
}

}  // namespace
}  // namespace qvl
