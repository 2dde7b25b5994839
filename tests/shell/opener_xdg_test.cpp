// Opening an export in an editor by its desktop entry: the file reaches the program as one
// argument, untouched by any shell.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/editor_opener.h"
#include "core/fake_platform.h"
#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

// Creates the parent folders, then closes the file before changing its mode, so a script is
// complete and no longer open for writing when it is run. A failed ASSERT leaves only this helper;
// the calling test goes on.
void write(const QString& path, const QByteArray& bytes, bool executable = false) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// The line is split into arguments and the file put in as it is, so the space in "/x/a b.fcpxml"
// never splits it, even inside "--file=%f". %i, %c and %k vanish, %% becomes %, and backslash
// escapes are undone within quotes. An unclosed quote or an empty line gives no arguments at all.
TEST(OpenerXdg, ExecLineArguments) {
  const QString f = "/x/a b.fcpxml";
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"resolve %f", {"resolve", f}},
      {"/opt/resolve/bin/resolve %U", {"/opt/resolve/bin/resolve", f}},
      {"\"/opt/my app/run\" --open %u %i %c %k", {"/opt/my app/run", "--open", f}},
      {"app \"a \\\"q\\\" \\$HOME \\\\ b\" 100%%", {"app", "a \"q\" $HOME \\ b", "100%"}},
      {"app --file=%f", {"app", "--file=" + f}},
      {"app \"unclosed", {}},
      {"", {}},
  };
  for (const auto& [exec, args] : cases) EXPECT_EQ(execArguments(exec, f), args) << exec.toStdString();
}

// Runs a real script through a desktop entry and compares the bytes it received, then takes the
// entry out of use in two ways and expects the default application instead.
TEST(OpenerXdg, DesktopEntryReceivesThePathAsOneArgument) {
  QTemporaryDir root;
  const QString home = root.filePath("data-home");
  const QString dirs = root.filePath("data-dirs");
  QDir().mkpath(dirs);
  // Both search paths point into the temporary folder, so editors installed on the machine cannot
  // affect the result.
  qputenv("XDG_DATA_HOME", home.toUtf8());
  qputenv("XDG_DATA_DIRS", dirs.toUtf8());

  const QString record = root.filePath("args.bin");
  const QString script = root.filePath("record.sh");
  // Writes each argument followed by a zero byte, which keeps argument borders visible. The rename
  // at the end means that the record, once it exists, is complete.
  write(script,
        "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + record.toUtf8() + ".tmp\" && mv \"" + record.toUtf8() + ".tmp\" \"" +
            record.toUtf8() + "\"\n",
        true);
  const QString id = editorDesktopIds("resolve").front();
  // The Exec of the second group must be ignored: only the one under [Desktop Entry] starts the
  // program.
  write(home + "/applications/" + id, "[Desktop Entry]\nType=Application\nName=DaVinci Resolve\nExec=" +
                                          script.toUtf8() + " %u\n[Desktop Action x]\nExec=nothing\n");

  // Quotes, a command substitution and backticks: a shell that parsed this name would split it or
  // create the file "pwned".
  const QString exported = root.filePath("my \"cut\" $(touch pwned) `id` 'x'.fcpxml");
  FakePlatform platform;
  openFileInEditor(platform, exported, "resolve");
  // The script is a separate process, so its record is waited for, up to ten seconds.
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }, 10000));
  QFile file(record);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // One path and one zero byte: a split name would leave more zeros, a changed one other bytes.
  EXPECT_EQ(file.readAll(), exported.toUtf8() + '\0');
  // The file could have appeared beside the script or in the working directory, so both places are
  // checked.
  EXPECT_FALSE(QFile::exists(root.filePath("pwned")));
  EXPECT_FALSE(QFile::exists("pwned"));
  EXPECT_TRUE(platform.opened.isEmpty());

  // A hidden entry deletes the id: the default application takes the file.
  write(home + "/applications/" + id, "[Desktop Entry]\nHidden=true\nExec=" + script.toUtf8() + " %f\n");
  openFileInEditor(platform, exported, "resolve");
  EXPECT_EQ(platform.opened, QStringList({exported}));
  // An entry whose TryExec is missing is skipped.
  write(home + "/applications/" + id, "[Desktop Entry]\nTryExec=/no/such/program\nExec=" + script.toUtf8() + " %f\n");
  openFileInEditor(platform, exported, "resolve");
  // The same platform object is used throughout, so the count goes from 1 to 2 when the default
  // application is used again.
  EXPECT_EQ(platform.opened.size(), 2);
  // The temporary folder goes away with the test; later tests must not search in it.
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_DATA_DIRS");
}

// A known editor without an entry and an unknown key both fall back to the default application.
// "none" and the empty key open nothing, so the count stays at four.
TEST(OpenerXdg, EditorsWithoutEntriesAndNone) {
  QTemporaryDir root;
  qputenv("XDG_DATA_HOME", root.filePath("home").toUtf8());
  qputenv("XDG_DATA_DIRS", root.filePath("dirs").toUtf8());
  FakePlatform platform;
  openFileInEditor(platform, "/x/a.fcpxml", "fcp");
  openFileInEditor(platform, "/x/b.xml", "premiere");
  openFileInEditor(platform, "/x/c.fcpxml", "resolve");  // not installed
  openFileInEditor(platform, "/x/d.fcpxml", "avid");     // unknown key
  EXPECT_EQ(platform.opened, QStringList({"/x/a.fcpxml", "/x/b.xml", "/x/c.fcpxml", "/x/d.fcpxml"}));
  openFileInEditor(platform, "/x/e.fcpxml", "none");
  openFileInEditor(platform, "/x/f.fcpxml", "");
  EXPECT_EQ(platform.opened.size(), 4);
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_DATA_DIRS");
}

// When the default application cannot take the file either, the answer tells an editor that is
// not there from one that did not start; whenever something opened the file, it opened.
TEST(OpenerXdg, AFailureTellsAMissingEditorFromOneThatDidNotStart) {
  QTemporaryDir root;
  qputenv("XDG_DATA_HOME", root.filePath("home").toUtf8());
  qputenv("XDG_DATA_DIRS", root.filePath("dirs").toUtf8());
  // The entry is found but its program does not exist, so "resolve" gets as far as starting and
  // fails there. The other editors have no entry at all.
  write(root.filePath("home/applications/") + editorDesktopIds("resolve").front(),
        "[Desktop Entry]\nExec=" + root.filePath("no-such-program").toUtf8() + " %f\n");
  // "none" and "" expect Opened even when the default application refuses: nothing was asked for,
  // so nothing failed.
  const struct {
    const char* editor;
    bool defaultOpens;
    EditorOpening expected;
  } cases[] = {
      {"fcp", false, EditorOpening::NotInstalled},  {"premiere", false, EditorOpening::NotInstalled},
      {"avid", false, EditorOpening::NotInstalled}, {"resolve", false, EditorOpening::NotStarted},
      {"resolve", true, EditorOpening::Opened},     {"fcp", true, EditorOpening::Opened},
      {"none", false, EditorOpening::Opened},       {"", false, EditorOpening::Opened},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.handlers = c.defaultOpens;
    EXPECT_EQ(openFileInEditor(platform, "/x/a.fcpxml", c.editor), c.expected) << c.editor << " " << c.defaultOpens;
  }
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_DATA_DIRS");
}

}  // namespace
}  // namespace qvl::shell::test
