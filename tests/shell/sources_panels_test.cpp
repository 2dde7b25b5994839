// The add menu's panels: what each asks the engine before and after, and the timeline dialog
// that takes an .fcpxmld bundle as one item.
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/file_dialogs.h"
#include "sources_harness.h"
#include "ui/qt_translation.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// One add-menu entry and the traffic expected around its panel. The entry is a pointer to the
// view's getter, so one loop can trigger all four actions. folderKind is the kind sent with
// "lastFolder", and chosen is what the scripted panel gives back.
struct PanelCase {
  const char* name;
  QAction* (SourcesView::*entry)() const;
  PanelMode mode;
  const char* titleKey;
  const char* folderKind;
  QStringList chosen;
  std::vector<std::pair<std::string, json>> after;  // commands after "lastFolder"
};

TEST(SourcesPanels, EachPanelSendsWhatItChose) {
  // The folder panels remember the first folder chosen with "rememberFolder", the file panels the
  // first file with "rememberFile", and all chosen paths go on in one command. The text file among
  // the loose files is passed on too: the screen does not filter by type. The timeline goes to its
  // own import command instead of "addPaths".
  const std::vector<PanelCase> cases = {
      {"camera folders",
       &SourcesView::cameraFolderAction,
       PanelMode::Folders,
       "dlg_camera_folder",
       "media",
       {"/m/CAM_A", "/m/CAM_B"},
       {{"rememberFolder", {{"kind", "media"}, {"path", "/m/CAM_A"}}},
        {"addPaths", {{"kind", "camera"}, {"paths", {"/m/CAM_A", "/m/CAM_B"}}}},
        {"snapshot", json::object()},
        {"rows", json::object()}}},
      {"recorder folder",
       &SourcesView::recorderFolderAction,
       PanelMode::Folders,
       "dlg_recorder_folder",
       "media",
       {"/m/ZOOM"},
       {{"rememberFolder", {{"kind", "media"}, {"path", "/m/ZOOM"}}},
        {"addPaths", {{"kind", "recorder"}, {"paths", {"/m/ZOOM"}}}},
        {"snapshot", json::object()},
        {"rows", json::object()}}},
      {"loose files",
       &SourcesView::filesAction,
       PanelMode::Files,
       "dlg_device_files",
       "media",
       {"/m/a.mov", "/m/notes.txt"},
       {{"rememberFile", {{"kind", "media"}, {"path", "/m/a.mov"}}},
        {"addPaths", {{"kind", "auto"}, {"paths", {"/m/a.mov", "/m/notes.txt"}}}},
        {"snapshot", json::object()},
        {"rows", json::object()}}},
      {"timeline bundle",
       &SourcesView::fromXmlAction,
       PanelMode::Timeline,
       "dlg_files_from_xml",
       "xml",
       {"/m/x.fcpxmld"},
       {{"rememberFile", {{"kind", "xml"}, {"path", "/m/x.fcpxmld"}}},
        {"importXmlAsDevices", {{"path", "/m/x.fcpxmld"}}},
        {"snapshot", json::object()},
        {"rows", json::object()}}},
  };
  for (const PanelCase& c : cases) {
    for (const bool cancel : {false, true}) {
      // The scripted last folder "/m" has to turn up as the panel's start folder below.
      SourcesHarness h([](FakeEngine& e) { e.reply("lastFolder", {{"path", "/m"}}); });
      // With no choice queued the panel counts as cancelled, so each case runs twice: once with
      // paths and once without.
      if (!cancel) h.platform.choices.push_back(c.chosen);
      // Drops the start-up commands, so commands[0] is the first one the menu entry caused.
      h.engine->clearCommands();
      (h.view.get()->*c.entry)()->trigger();
      settle();

      ASSERT_EQ(h.platform.panels.size(), 1u) << c.name;
      const OpenPanel& panel = h.platform.panels.front();
      EXPECT_EQ(panel.mode, c.mode) << c.name;
      EXPECT_EQ(panel.title, h.core->t(c.titleKey)) << c.name;
      EXPECT_EQ(panel.startFolder, "/m") << c.name;

      const auto commands = h.engine->commands();
      ASSERT_FALSE(commands.empty()) << c.name;
      EXPECT_EQ(commands[0].name, "lastFolder") << c.name;
      EXPECT_EQ(commands[0].args, json({{"kind", c.folderKind}})) << c.name;
      if (cancel) {
        // Asking for the last folder comes before the panel opens, so it is sent even on cancel;
        // nothing may be remembered or added after it.
        EXPECT_EQ(commands.size(), 1u) << c.name << ": a cancelled panel sent more";
        continue;
      }
      // The extra one is "lastFolder" at index 0, which is why after[i] is compared with
      // commands[i + 1]. Camera folders list four commands, so five are expected.
      ASSERT_EQ(commands.size(), c.after.size() + 1) << c.name;
      for (size_t i = 0; i < c.after.size(); ++i) {
        EXPECT_EQ(commands[i + 1].name, c.after[i].first) << c.name << " #" << i;
        EXPECT_EQ(commands[i + 1].args, c.after[i].second) << c.name << " #" << i;
      }
    }
  }
}

TEST(SourcesPanels, NoRememberedFolderLetsTheToolkitChoose) {
  SourcesHarness h;
  h.view->cameraFolderAction()->trigger();
  ASSERT_EQ(h.platform.panels.size(), 1u);
  // With no last folder scripted, the panel is still opened, with its start folder left empty.
  EXPECT_TRUE(h.platform.panels.front().startFolder.isEmpty());
}

// The parent folder must exist, since opening a QFile does not create it. A failed ASSERT leaves
// just this helper, not the test that called it.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<fcpxml/>");
}

TEST(TimelineDialog, TakesABundleAsOneItem) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("Wedding.fcpxmld"));
  touch(dir.filePath("Wedding.fcpxmld/Info.fcpxml"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("ordinary"));
  touch(dir.filePath("cut.fcpxml"));

  // Builds a new dialog for each name, so a result from an earlier choice cannot carry over. Gives
  // no value when accept() did not end the dialog, as happens with an ordinary folder.
  const auto choose = [&](const QString& name) -> std::optional<QString> {
    TimelineDialog dialog;
    dialog.setDirectory(dir.path());
    dialog.selectFile(dir.filePath(name));
    dialog.accept();
    if (dialog.result() != QDialog::Accepted) return std::nullopt;
    // value(0) gives a null string for an empty list, where indexing would be out of range.
    return chosenPaths(dialog).value(0);
  };
  EXPECT_EQ(choose("Wedding.fcpxmld"), dir.filePath("Wedding.fcpxmld"));
  EXPECT_EQ(choose("cut.fcpxml"), dir.filePath("cut.fcpxml"));
  EXPECT_EQ(choose("ordinary"), std::nullopt) << "an ordinary folder is opened, not chosen";

  EXPECT_TRUE(isTimelineBundle(dir.filePath("Wedding.fcpxmld")));
  // The bundle is the folder itself; the document inside it does not count as one.
  EXPECT_FALSE(isTimelineBundle(dir.filePath("Wedding.fcpxmld/Info.fcpxml")));
  EXPECT_FALSE(isTimelineBundle(dir.filePath("ordinary")));
}

TEST(TimelineDialog, EnteringABundleChoosesIt) {
  QTemporaryDir dir;
  // The suffix is in capitals to show that a bundle is recognised whatever the case of its suffix.
  ASSERT_TRUE(QDir(dir.path()).mkpath("Day.FCPXMLD"));
  TimelineDialog dialog;
  dialog.setDirectory(dir.path());
  dialog.setDirectory(dir.filePath("Day.FCPXMLD"));  // what a double click on it does
  // Emitted by hand, since no user enters the folder here; the dialog must answer by accepting
  // with the bundle as its choice.
  emit dialog.directoryEntered(dir.filePath("Day.FCPXMLD"));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.chosen(), dir.filePath("Day.FCPXMLD"));
}

TEST(FileDialogs, FolderPanelTakesSeveralFoldersInQtsOwnDialog) {
  OpenPanel panel;
  panel.mode = PanelMode::Folders;
  panel.title = "Camera folder";
  const auto dialog = makeFileDialog(panel);
  // The test reaches into the dialog's views below, and those exist as child widgets just in Qt's
  // own dialog, not in a native one.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_EQ(dialog->windowTitle(), "Camera folder");
  const auto views = dialog->findChildren<QAbstractItemView*>();
  // QFileDialog's Directory mode lets one folder be picked, so several need extended selection on
  // both its list and its tree view. The count makes the test fail if the views are not found by
  // name, where the loop alone would pass without checking anything.
  int extended = 0;
  for (auto* view : views)
    if (view->objectName() == "listView" || view->objectName() == "treeView") {
      EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
      ++extended;
    }
  EXPECT_EQ(extended, 2);

  panel.mode = PanelMode::Files;
  EXPECT_EQ(makeFileDialog(panel)->fileMode(), QFileDialog::ExistingFiles);
}

TEST(QtTranslation, QtsOwnWordsFollowTheLanguage) {
  Harness h;
  QtTranslation translation(*h.core);
  // An empty name means that no translation is installed, which is the state for English both here
  // and after switching back.
  EXPECT_EQ(translation.installed(), "");
  h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
  EXPECT_EQ(translation.installed(), "ru");
  // Looks the word up through the application's installed translators, so it shows that the
  // translation is in effect and not merely named.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("Отмена"));
  h.core->setSetting(&AppSettings::language, QStringLiteral("en"));
  // Going back has to remove the translator, or Qt's own words would stay Russian; with none
  // installed, translate() returns the source text.
  EXPECT_EQ(translation.installed(), "");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

}  // namespace
}  // namespace qvl::shell::test
