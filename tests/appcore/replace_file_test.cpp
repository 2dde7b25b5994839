#include "appcore/replace_file.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

// Writes beyond `bytes` fail for this process while it lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(ReplaceFileContents, ReplacesWholeAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const auto file = dir.path() / "report.csv";
  ASSERT_TRUE(replaceFileContents(file, "a long first version\n"));
  ASSERT_TRUE(replaceFileContents(file, "short\n"));
  EXPECT_EQ(test::fileBytes(file), "short\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "report.csv.tmp"));
  EXPECT_FALSE(replaceFileContents(dir.path() / "no such folder" / "x.csv", "x"));
}

TEST(ReplaceFileContents, AFailedWriteKeepsTheEarlierFile) {
  test::TempDir dir;
  const auto file = dir.path() / "Wedding.fcpxml";
  ASSERT_TRUE(replaceFileContents(file, "earlier export"));
  {
    const FileSizeLimit full(4096);
    EXPECT_FALSE(replaceFileContents(file, std::string(100000, 'x')));
  }
  EXPECT_EQ(test::fileBytes(file), "earlier export");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Wedding.fcpxml.tmp"));
}

TEST(ReplaceFileContents, ADeviceIsWrittenInPlaceNeverReplaced) {
  EXPECT_FALSE(replaceFileContents("/dev/full", "bytes that find no room"));
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_FALSE(std::filesystem::exists("/dev/full.tmp"));
  EXPECT_TRUE(replaceFileContents("/dev/null", "gone"));
}

}  // namespace
}  // namespace qvl::appcore
