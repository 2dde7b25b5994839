/*
 * Checks that sameFile recognises one file behind two paths even where fileIdentity gives them
 * different values, as with a hard link or a folder mounted at a second place. Both tests assert
 * that difference first, so a match can't come from equal identities alone. The fixture writes two
 * files with the same bytes into a temporary folder, so equal content must not count as a match
 * either.
 */
#include "foundation/file_identity.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/bind_mount.h"
#include "support/test_paths.h"

namespace qvl {
namespace {

namespace fs = std::filesystem;

class FileIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir());
    std::ofstream(dir() / "s.qvl") << "session";
    std::ofstream(dir() / "other.qvl") << "session";
  }
  fs::path dir() const { return temp.path() / "dir"; }
  test::TempDir temp;
};

// Paths that no spelling or link resolution joins can still reach one file.
TEST_F(FileIdentity, AHardLinkIsTheSameFileAsItsTarget) {
  fs::create_hard_link(dir() / "s.qvl", temp.path() / "hard.qvl");
  ASSERT_NE(fileIdentity(temp.path() / "hard.qvl"), fileIdentity(dir() / "s.qvl"));
  const struct {
    fs::path a, b;
    bool same;
  } cases[] = {
      {dir() / "s.qvl", temp.path() / "hard.qvl", true},
      {temp.path() / "hard.qvl", dir() / "." / "s.qvl", true},
      {dir() / "s.qvl", dir() / "other.qvl", false},  // the same bytes, another file
      {temp.path() / "hard.qvl", dir() / "other.qvl", false},
      // Where one is not there yet, the spelling decides.
      {dir() / "new.qvl", dir() / "." / "new.qvl", true},
      {dir() / "new.qvl", dir() / "s.qvl", false},
      {dir() / "s.qvl", dir() / "new.qvl", false},
      {{}, {}, true},
      {{}, dir() / "s.qvl", false},
  };
  // Each pair is asked in both orders, because the answer must not depend on which path comes
  // first.
  for (const auto& c : cases) {
    EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(sameFile(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

TEST_F(FileIdentity, AFolderMountedTwiceHoldsTheSameFiles) {
  fs::create_directories(temp.path() / "bound");
  test::BindMount bound(dir(), temp.path() / "bound");
  if (!bound.mounted()) GTEST_SKIP() << "mounting is not permitted here";
  ASSERT_NE(fileIdentity(temp.path() / "bound" / "s.qvl"), fileIdentity(dir() / "s.qvl"));
  EXPECT_TRUE(sameFile(temp.path() / "bound" / "s.qvl", dir() / "s.qvl"));
  // The second mount must not make every file under it match: another name there is still another
  // file.
  EXPECT_FALSE(sameFile(temp.path() / "bound" / "other.qvl", dir() / "s.qvl"));
}

}  // namespace
}  // namespace qvl
