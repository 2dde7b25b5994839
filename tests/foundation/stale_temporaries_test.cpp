/*
 * Checks how temporary files are named after their target and writer, and how those left by ended
 * processes are cleared away. The process id in the name ties the two together: the clean-up reads
 * it back to tell an ended writer's file from a live one's. The second test builds a folder of
 * files that must go and look-alikes that must stay, then runs the clean-up with the folder given
 * by path, through a link and as the current folder.
 */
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
  EXPECT_EQ(temporaryFileName("/data/sessions/last.qvl", 4242, 7), "last.qvl.quorvel-tmp-4242-7");
  const std::string longName(300, 'a');
  const std::string cut = temporaryFileName(fs::path("/x") / longName, 5, 0);
  // The file part is cut to 200 characters. With the longest id and number, 10 and 20 digits, the
  // suffix takes 44 more, and 244 stays below the 255 bytes that common file systems allow for a
  // name.
  EXPECT_EQ(cut, std::string(200, 'a') + ".quorvel-tmp-5-0");

  struct Case {
    std::string name;
    std::optional<int64_t> writer;
    std::string file;
  };
  // The last marker in a name decides, so a temporary file of a temporary file gives 12 and not 1.
  // Ids run from 1 to 2^31 - 1 and numbers up to 2^64 - 1; one beyond either is refused. Signs,
  // spaces and leading zeros are refused too, because the naming function would not write them.
  const Case cases[] = {
      {"last.qvl.quorvel-tmp-4242-7", 4242, "last.qvl"},
      {"settings.json.quorvel-tmp-1-0", 1, "settings.json"},
      {"0123456789abcdef.qvfp.quorvel-tmp-2147483647-18446744073709551615", 2147483647, "0123456789abcdef.qvfp"},
      {"a.quorvel-tmp-1-2.quorvel-tmp-12-3", 12, "a.quorvel-tmp-1-2"},
      {cut, 5, std::string(200, 'a')},
      {std::string(201, 'a') + ".quorvel-tmp-5-0", std::nullopt, {}},  // longer than any name made
      // Other programs' and users' names, and the form of earlier versions.
      {"Thesis final.docx.40000-2.tmp", std::nullopt, {}},
      {"last.qvl.4242-7.tmp", std::nullopt, {}},
      {"settings.json.tmp", std::nullopt, {}},
      {"report.pdf.part", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242-7.tmp", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242-7~", std::nullopt, {}},
      {"last.qvl.QUORVEL-TMP-4242-7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp4242-7", std::nullopt, {}},
      {"last.qvl-quorvel-tmp-4242-7", std::nullopt, {}},
      {".quorvel-tmp-4242-7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242-", std::nullopt, {}},
      {"last.qvl.quorvel-tmp--7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-0-7", std::nullopt, {}},  // no process has the id 0; kill(0) means the group
      {"last.qvl.quorvel-tmp-04242-7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242-07", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-+4242-7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp--4242-7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp- 4242-7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-2147483648-7", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242-18446744073709551616", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242-7-1", std::nullopt, {}},
      {"last.qvl.quorvel-tmp-4242-7x", std::nullopt, {}},
      {"sessions/last.qvl.quorvel-tmp-4242-7", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const auto parts = readTemporaryFileName(c.name);
    EXPECT_EQ(parts ? std::optional<int64_t>(parts->pid) : std::nullopt, c.writer) << c.name;
    if (parts) EXPECT_EQ(parts->file, c.file) << c.name;
  }
}

// The stream is a temporary and closes at the end of the statement, so the bytes are on file
// before the next step.
void write(const fs::path& file) { std::ofstream(file) << "bytes"; }

std::string tmpName(const std::string& file, pid_t pid, int n) { return temporaryFileName(file, pid, n); }

// Enters a folder for the life of the object, as a program started there would be.
class InFolder {
 public:
  // The earlier folder is stored before the body changes it. The current folder belongs to the
  // whole process, so it has to be put back for the code that runs afterwards.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  // A copy would switch the folder back a second time, at whatever moment it was destroyed.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

// The data folder may be a user's own folder, reached as the current folder or through a link:
// after writers of ours were killed, only their temporary files in our sub-folders and those of
// settings.json go; every look-alike of the user's or of another program stays.
TEST(StaleTemporaries, OnlyTheProgramsOwnFilesOfEndedWritersGo) {
  test::TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path elsewhere = dir.path() / "elsewhere";
  const pid_t ended = test::endedProcessId();
  ASSERT_GT(ended, 0);
  // The older form, such as ".4242-" for process 4242; the number and ".tmp" are added below.
  const std::string old = "." + std::to_string(ended) + "-";
  const fs::path target = elsewhere / "precious";

  enum class Reach { path, link, current };
  for (const Reach reach : {Reach::path, Reach::link, Reach::current}) {
    // Each round starts from fresh folders. remove_all deletes the link "preview" without
    // following it, so the folder behind it is removed separately.
    fs::remove_all(dir.path() / "home");
    fs::remove_all(elsewhere);
    for (const char* sub : {"sessions", "cache", "named-sessions", "other"}) fs::create_directories(home / sub);
    fs::create_directories(elsewhere);
    write(target);
    // A sub-folder that is a link to another folder is not entered.
    fs::create_directory_symlink(elsewhere, home / "preview");

    // In the top folder only the listed file name qualifies, while in the listed sub-folders the
    // temporary file of any target goes.
    const fs::path gone[] = {
        home / tmpName("settings.json", ended, 0),
        home / "sessions" / tmpName("last.qvl", ended, 1),
        home / "cache" / tmpName("0123456789abcdef.qvfp", ended, 2),
        home / "named-sessions" / tmpName("Concert.qvl", ended, 3),
    };
    for (const fs::path& file : gone) write(file);
    // Each of these misses a condition for removal: the form of the name, a listed file name, an
    // ended writer or a listed folder that is not a link. "last.qvl" shows the difference by
    // place: its temporary file goes from "sessions" but stays in the top folder.
    const fs::path kept[] = {
        home / ("Thesis final.docx" + old + "2.tmp"),
        home / ("settings.json" + old + "0.tmp"),  // the form of earlier versions
        home / "settings.json.tmp",
        home / "notes.tmp",
        home / tmpName("notes.txt", ended, 4),  // not a file the program writes there
        home / tmpName("last.qvl", ended, 5),
        home / tmpName("settings.json", ::getpid(), 6),   // this process writes it now
        home / tmpName("settings.json", ::getppid(), 7),  // so may the one that started it
        home / "sessions" / ("last.qvl" + old + "8.tmp"),
        home / "sessions" / "draft.tmp",
        home / "sessions" / "last.qvl",
        home / "sessions" / (tmpName("last.qvl", ended, 9) + ".bak"),
        home / "sessions" / ("last.qvl.quorvel-tmp-" + std::to_string(ended) + "-010"),
        home / "sessions" / tmpName("last.qvl", ::getpid(), 11),
        home / "other" / tmpName("notes.txt", ended, 12),  // a folder not named
        elsewhere / tmpName("last.qvl", ended, 13),
        target,
    };
    for (const fs::path& file : kept) write(file);
    // The name fits and the writer has ended, but this is a folder, and it has to stay.
    const fs::path folder = home / "sessions" / tmpName("last.qvl", ended, 14);
    fs::create_directory(folder);
    // Links with fitting names stay as well, and so does the file they point to, which is among
    // those kept.
    const fs::path links[] = {home / tmpName("settings.json", ended, 15),
                              home / "cache" / tmpName("x.qvfp", ended, 16)};
    for (const fs::path& link : links) fs::create_symlink(target, link);

    // "preview" is a link and "missing" does not exist. Being passed over, "preview" must not end
    // the run, because "named-sessions" after it still holds a file to remove. The named list
    // keeps its array alive for all three calls.
    const std::initializer_list<std::string_view> subfolders = {"sessions", "cache", "preview", "named-sessions",
                                                                "missing"};
    size_t removed = 0;
    if (reach == Reach::path) removed = removeStaleTemporaries(home, {"settings.json"}, subfolders);
    if (reach == Reach::link) {
      fs::create_directory_symlink(home, dir.path() / "data");
      removed = removeStaleTemporaries(dir.path() / "data", {"settings.json"}, subfolders);
      // Removes the link only, so the checks below still find the folder it led to.
      fs::remove(dir.path() / "data");
    }
    if (reach == Reach::current) {
      // Destroyed at the end of this block, so the checks and the later removal of the test folder
      // run from the earlier current folder.
      const InFolder inHome(home);
      removed = removeStaleTemporaries(".", {"settings.json"}, subfolders);
    }
    // A scoped enum has no stream output, so messages show the round as a number: 0 for path, 1
    // for link, 2 for current.
    const int way = static_cast<int>(reach);
    EXPECT_EQ(removed, std::size(gone)) << way;
    // symlink_status looks at the entry itself and does not follow a link.
    for (const fs::path& file : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << way << " " << file;
    // Comparing the contents shows that a file was neither removed nor emptied or rewritten.
    for (const fs::path& file : kept) EXPECT_EQ(test::fileBytes(file), "bytes") << way << " " << file;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder))) << way;
    for (const fs::path& link : links) EXPECT_TRUE(fs::is_symlink(link)) << way << " " << link;
  }
  // A missing folder counts as nothing to remove and is no error.
  EXPECT_EQ(removeStaleTemporaries(dir.path() / "no such folder", {"settings.json"}, {"sessions"}), 0u);
}

}  // namespace
}  // namespace qvl
