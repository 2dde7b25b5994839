#include "foundation/folder_lock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "support/named_pipe.h"
#include "support/odd_entry.h"
#include "support/test_paths.h"

extern char** environ;

namespace qvl {
namespace {

namespace fs = std::filesystem;
using State = FolderLock::State;

// The lock belongs to the open file: a second taker in the same process is refused as a second
// program is, and the first one's end frees it.
TEST(FolderLock, OneHolderAtATimeEvenInOneProcess) {
  test::TempDir dir;
  const fs::path file = dir.path() / "quorvel.lock";
  auto first = std::make_unique<FolderLock>(file);
  EXPECT_EQ(first->state(), State::held);
  {
    const FolderLock second(file);
    EXPECT_EQ(second.state(), State::elsewhere);
  }
  EXPECT_EQ(FolderLock(file).state(), State::elsewhere) << "a refused taker must not free the lock";
  first.reset();
  EXPECT_EQ(FolderLock(file).state(), State::held);
  EXPECT_TRUE(fs::is_regular_file(file));
}

// A process that ends without a word, as a crash does, leaves nothing held.
TEST(FolderLock, AnotherProcessIsRefusedAndItsKillFreesTheLock) {
  test::TempDir dir;
  const fs::path file = dir.path() / "quorvel.lock";
  {
    const FolderLock mine(file);
    ASSERT_EQ(mine.state(), State::held);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(FolderLock(file).state() == State::elsewhere ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const FolderLock theirs(file);
    const char taken = theirs.state() == State::held ? 'y' : 'n';
    [[maybe_unused]] const ssize_t told = ::write(ready[1], &taken, 1);
    for (;;) ::pause();
  }
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  EXPECT_EQ(taken, 'y');
  EXPECT_EQ(FolderLock(file).state(), State::elsewhere);
  ::kill(holder, SIGKILL);
  int status = 0;
  ::waitpid(holder, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(FolderLock(file).state(), State::held);
}

// A program the shell starts (an editor opening an export) outlives it without keeping the lock.
TEST(FolderLock, AStartedProgramDoesNotInheritIt) {
  test::TempDir dir;
  const fs::path file = dir.path() / "quorvel.lock";
  auto mine = std::make_unique<FolderLock>(file);
  ASSERT_EQ(mine->state(), State::held);
  pid_t sleeper = -1;
  char sleep[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
  mine.reset();
  EXPECT_EQ(FolderLock(file).state(), State::held);
  ::kill(sleeper, SIGKILL);
  int status = 0;
  ::waitpid(sleeper, &status, 0);
}

TEST(FolderLock, NoPlaceForALockFileIsNoLock) {
  test::TempDir dir;
  for (const fs::path& file : {fs::path(), dir.path() / "missing" / "quorvel.lock"})
    EXPECT_EQ(FolderLock(file).state(), State::none) << file;
}

// Another kind of entry under the lock file's name is never followed, waited on, written nor
// replaced, and no taker holds it, so that two never both think they do.
TEST(FolderLock, AnEntryThatIsNotAPlainFileIsHeldByNoTaker) {
  test::TempDir dir;
  for (const test::OddEntry kind : test::kOddEntries) {
    SCOPED_TRACE(test::oddEntryName(kind));
    const fs::path folder = dir.path() / "data";
    fs::remove_all(folder);
    fs::remove_all(dir.path() / "target");
    fs::create_directories(folder);
    const fs::path file = folder / "quorvel.lock";
    const fs::path target = dir.path() / "target";
    ASSERT_TRUE(test::makeOddEntry(kind, file, target));
    std::optional<FolderLock> first, second;
    ASSERT_TRUE(test::returnsPromptly([&] { first.emplace(file); }, file));
    ASSERT_TRUE(test::returnsPromptly([&] { second.emplace(file); }, file));
    EXPECT_EQ(first->state(), State::none);
    EXPECT_EQ(second->state(), State::none);
    EXPECT_TRUE(test::oddEntryUnchanged(kind, file, target));
  }
}

}  // namespace
}  // namespace qvl
