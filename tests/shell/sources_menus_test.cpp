// The Sources screen's header: menu labels, what is enabled in which state, and the clear button.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include "ui/app_button.h"

#include "pixels.h"
#include "sources_harness.h"
#include "ui/app_button.h"
#include "ui/device_row.h"
#include "ui/elided_label.h"
#include "ui/progress_block.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// The two menu labels end in a small triangle, as the engine words them, and the camera entry ends
// in an ellipsis. Keys not listed here have no text.
json texts() {
  return {{"language", "en"},
          {"texts",
           {{"add", "Add \u25BE"},
            {"session_menu", "Session \u25BE"},
            {"camera_folder", "Camera folder\u2026"},
            {"session_untitled", "Untitled"},
            {"restore_session", "Restore last session"}}}};
}

TEST(SourcesMenus, LabelsLoseTheTriangleEntriesKeepTheirTexts) {
  SourcesHarness h([](FakeEngine& e) { e.reply("texts", texts()); });
  EXPECT_EQ(h.view->addButton()->text(), "Add");
  EXPECT_EQ(h.view->sessionButton()->text(), "Session");
  EXPECT_EQ(h.view->addButton()->width(), 130);
  EXPECT_EQ(h.view->sessionButton()->width(), 120);
  EXPECT_EQ(h.view->cameraFolderAction()->text(), QString::fromUtf8("Camera folder…"));
  const auto add = h.view->addMenu()->actions();
  // Four entries and a separator at index 3, which sets the last entry apart.
  ASSERT_EQ(add.size(), 5);
  EXPECT_TRUE(add[3]->isSeparator());
  const auto session = h.view->sessionMenu()->actions();
  // Five entries and two separators, in groups of two, two and one. A new entry shifts these
  // indexes.
  ASSERT_EQ(session.size(), 7);
  EXPECT_TRUE(session[2]->isSeparator() && session[5]->isSeparator());
  EXPECT_EQ(h.view->sessionTitle()->text(), "Untitled");
}

TEST(SourcesMenus, MenuButtonsTakeTheApplicationsButtonLookAndOpenTheirMenus) {
  SourcesHarness h([](FakeEngine& e) { e.reply("texts", texts()); });
  const QColor plain = QColor::fromRgbF(0.21f, 0.21f, 0.21f);
  for (MenuButton* button : {h.view->addButton(), h.view->sessionButton()}) {
    EXPECT_FALSE(button->primary() || button->ghost());
    const QImage face = button->grab().toImage();
    // The plain fill of the application's buttons at the left of the label.
    EXPECT_TRUE(sameColour(face.pixelColor(6, face.height() / 2), plain)) << button->text().toStdString();
    EXPECT_TRUE(hasColour(face, face.rect(), plain, 2));
  }

  // The click has to return with the menu still open; a menu run in its own event loop would block
  // the test here.
  bool opened = false;
  QObject::connect(h.view->addMenu(), &QMenu::aboutToShow, [&] { opened = true; });
  QTest::mouseClick(h.view->addButton(), Qt::LeftButton);
  EXPECT_TRUE(opened);
  // Closes the popup so that it does not stay open while the harness is torn down.
  h.view->addMenu()->close();
}

TEST(SourcesMenus, EnablementFollowsTheSnapshot) {
  SourcesHarness h;
  SourcesView& v = *h.view;
  // Nothing listed, no autosave.
  EXPECT_TRUE(v.addButton()->isEnabled());
  EXPECT_TRUE(v.sessionButton()->isEnabled());
  EXPECT_FALSE(v.clearButton()->isEnabled());
  EXPECT_TRUE(v.newAction()->isEnabled() && v.openAction()->isEnabled());
  EXPECT_FALSE(v.saveAction()->isEnabled());
  EXPECT_FALSE(v.saveAsAction()->isEnabled());
  EXPECT_FALSE(v.restoreAction()->isEnabled());

  // One snapshot brings two devices, an autosave and a title, so the clear, save and restore
  // entries that were off above must all come on together.
  json snap = FakeEngine::snapshotReply("idle", 2);
  snap["hasAutoSave"] = true;
  snap["title"] = "Wedding";
  h.engineSnapshot(snap);
  EXPECT_TRUE(v.clearButton()->isEnabled());
  EXPECT_TRUE(v.saveAction()->isEnabled());
  EXPECT_TRUE(v.saveAsAction()->isEnabled());
  EXPECT_TRUE(v.restoreAction()->isEnabled());
  EXPECT_EQ(v.sessionTitle()->text(), "Wedding");

  // While busy only the drop area and Cancel stay usable.
  h.engineSnapshot(FakeEngine::snapshotReply("running", 2));
  EXPECT_FALSE(v.addButton()->isEnabled());
  EXPECT_FALSE(v.sessionButton()->isEnabled());
  EXPECT_FALSE(v.clearButton()->isEnabled());
  // Both are needed for a drop during a run: the area must be enabled and must still accept drops.
  EXPECT_TRUE(v.deviceArea()->isEnabled() && v.deviceArea()->acceptDrops());
  // Each row locks its own controls, so both rows are checked; row(i) is asserted first because it
  // is dereferenced next.
  for (int i = 0; i < 2; ++i) {
    DeviceRow* row = v.deviceArea()->row(i);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->enableBox()->isEnabled());
    EXPECT_FALSE(row->labelField()->isEnabled());
    EXPECT_FALSE(row->removeButton()->isEnabled());
  }
  EXPECT_TRUE(v.progressBlock()->cancelButton()->isEnabled());
}

TEST(SourcesMenus, SessionEntries) {
  // The autosave is there from the start, since a disabled action does not fire on trigger().
  json snap = FakeEngine::snapshotReply("idle", 1);
  snap["hasAutoSave"] = true;
  SourcesHarness h([&](FakeEngine& e) { e.reply("snapshot", snap); });
  h.sent();
  h.view->restoreAction()->trigger();
  // The snapshot read first tells whether unsaved edits need a question; the engine's events
  // refresh after the restore, not the screen.
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"snapshot", "restoreAutoSave"}));
  h.view->saveAction()->trigger();
  // No reply to "save" is scripted. The command goes out first, and the name sheet then opens in
  // its SaveAs mode.
  EXPECT_EQ(h.sent(), std::vector<std::string>{"save"});
  EXPECT_EQ(h.ui.nameSheet(), NameSheetMode::SaveAs);
  h.view->newAction()->trigger();
  EXPECT_EQ(h.ui.nameSheet(), NameSheetMode::New);
  h.view->openAction()->trigger();
  EXPECT_TRUE(h.ui.openSheet());
}

TEST(SourcesMenus, ClearRemovesEveryDeviceAndItsResultsWithoutAsking) {
  SourcesHarness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("idle", 3)); });
  EXPECT_EQ(h.view->deviceArea()->rowCount(), 3);
  EXPECT_FALSE(h.view->deviceArea()->emptyLabel()->isVisible());
  // The empty snapshot is scripted before the click, because the clear button's handler reads the
  // snapshot again after its commands, and that read must find no devices.
  h.engine->reply("snapshot", FakeEngine::snapshotReply("idle", 0));
  h.sent();
  QTest::mouseClick(h.view->clearButton(), Qt::LeftButton);
  // The order matters: a snapshot is read first, then the devices go, then the results are reset,
  // and the last two commands refresh what the shell holds.
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"snapshot", "clearDevices", "reset", "snapshot", "rows"}));
  // The commands are sent during the click, but the screen is checked only after pending events
  // have run.
  settle();
  EXPECT_EQ(h.view->deviceArea()->rowCount(), 0);
  EXPECT_TRUE(h.view->deviceArea()->emptyLabel()->isVisible());
  EXPECT_FALSE(h.view->clearButton()->isEnabled());
}

}  // namespace
}  // namespace qvl::shell::test
