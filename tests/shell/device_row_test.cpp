// Device rows over the scripted engine: enable, rename, remove, and how a row looks.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "pixels.h"
#include "sources_harness.h"
#include "ui/app_button.h"
#include "ui/device_row.h"
#include "ui/elided_label.h"
#include "ui/theme.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// Takes the snapshot by value and returns the edited copy, so a test can keep its original as the
// starting state and script the changed one for later.
json withDevice(json snap, int index, const char* key, json value) {
  snap["devices"][index][key] = std::move(value);
  return snap;
}

TEST(DeviceRow, UntickingSendsTheNewStateAndTheRowFades) {
  const json snap = FakeEngine::snapshotReply("idle", 2);
  SourcesHarness h([&](FakeEngine& e) { e.reply("snapshot", snap); });
  DeviceRow* row = h.view->deviceArea()->row(0);
  ASSERT_TRUE(row);
  EXPECT_DOUBLE_EQ(row->opacity(), 1.0);
  // Scripted after the rows are built, so the row starts enabled and only the refresh after the
  // click brings the disabled state.
  h.engine->reply("snapshot", withDevice(snap, 0, "enabled", false));
  // Drops the commands sent while the window was set up, so that index 0 below is the click's own
  // command.
  h.engine->clearCommands();
  QTest::mouseClick(row->enableBox(), Qt::LeftButton);
  const auto commands = h.engine->commands();
  // Stops before the indexed reads if the count differs. The first two commands are checked by
  // name, the change and then the refresh; the third is only counted.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].name, "setDeviceEnabled");
  EXPECT_EQ(commands[0].args, json({{"index", 0}, {"on", false}}));
  EXPECT_EQ(commands[1].name, "snapshot");
  EXPECT_FALSE(row->enableBox()->isChecked());
  EXPECT_DOUBLE_EQ(row->opacity(), 0.5);
  EXPECT_TRUE(row->labelField()->isEnabled() && row->removeButton()->isEnabled()) << "usable outside a run";
}

TEST(DeviceRow, TheCheckboxShowsTheEnginesStateNotItsOwn) {
  const json snap = FakeEngine::snapshotReply("idle", 1);
  SourcesHarness h([&](FakeEngine& e) { e.reply("snapshot", snap); });
  DeviceRow* row = h.view->deviceArea()->row(0);
  // The snapshot is not rescripted, so it still says enabled: the click unticks the box and the
  // refresh ticks it again.
  QTest::mouseClick(row->enableBox(), Qt::LeftButton);  // the engine keeps it on
  EXPECT_TRUE(row->enableBox()->isChecked());
  EXPECT_DOUBLE_EQ(row->opacity(), 1.0);
}

TEST(DeviceRow, RenameSendsTheTextAsTypedAndShowsTheEnginesAnswer) {
  const json snap = FakeEngine::snapshotReply("idle", 2);
  SourcesHarness h([&](FakeEngine& e) {
    e.reply("snapshot", snap);
    e.reply("renameDevice", {{"renamed", false}});
  });
  DeviceRow* row = h.view->deviceArea()->row(0);
  QLineEdit* field = row->labelField();
  EXPECT_EQ(field->text(), "V1");

  // A taken name: the engine keeps the label, the field shows it again.
  field->setText(" A2 ");
  h.engine->clearCommands();
  QTest::keyClick(field, Qt::Key_Return);
  auto commands = h.engine->commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].name, "renameDevice");
  // The spaces around the name must reach the engine, so the row may not trim what was typed.
  EXPECT_EQ(commands[0].args, json({{"index", 0}, {"label", " A2 "}}));
  // The snapshot still labels device 0 "V1", and the refresh puts that back over the typed text.
  EXPECT_EQ(field->text(), "V1");

  // A free name: the refreshed device carries it.
  h.engine->reply("snapshot", withDevice(snap, 0, "label", "Main"));
  field->setText("Main");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(field->text(), "Main");

  // Typing alone sends nothing.
  h.engine->clearCommands();
  // No Return follows these keys, so the edit stays in the field and no command goes out.
  QTest::keyClicks(field, "xyz");
  EXPECT_TRUE(h.engine->commands().empty());
}

TEST(DeviceRow, RemoveSendsItsIndex) {
  SourcesHarness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("idle", 3)); });
  // The window was built with three devices. The next refresh reports two, and that answer, not
  // the click itself, brings the row count down to 2.
  h.engine->reply("snapshot", FakeEngine::snapshotReply("idle", 2));
  h.engine->clearCommands();
  // The middle row is used so that a row sending a fixed 0 or the last index would fail. The
  // pointer is not used after the click, since the refresh may take the row away.
  AppButton* remove = h.view->deviceArea()->row(1)->removeButton();
  EXPECT_EQ(remove->text(), QString::fromUtf8("✕"));
  EXPECT_TRUE(remove->ghost());
  QTest::mouseClick(remove, Qt::LeftButton);
  const auto commands = h.engine->commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].name, "removeDevice");
  EXPECT_EQ(commands[0].args, json({{"index", 1}}));
  settle();
  EXPECT_EQ(h.view->deviceArea()->rowCount(), 2);
}

TEST(DeviceRow, KindBadgeAndSummary) {
  json snap = FakeEngine::snapshotReply("idle", 2);
  // Too long for the label at the width set below, with a recognisable start and end to look for
  // on either side of the cut.
  snap["devices"][1]["summary"] = "12 files · /media/a/very/long/folder/name/that/does/not/fit/ZOOM_F8";
  SourcesHarness h([&](FakeEngine& e) {
    e.reply("snapshot", snap);
    e.reply("texts", {{"language", "en"}, {"texts", {{"camera", "Camera"}, {"recorder", "Recorder"}}}});
  });
  DeviceRow* camera = h.view->deviceArea()->row(0);
  DeviceRow* recorder = h.view->deviceArea()->row(1);
  EXPECT_EQ(camera->kindLabel()->text(), "Camera");
  EXPECT_EQ(recorder->kindLabel()->text(), "Recorder");
  EXPECT_EQ(recorder->height(), 60);

  // Gives a 4 by 4 pixel patch just inside the name field's top left corner, where the badge
  // colour shows clear of the text. The field's geometry is used as a position in the row's image.
  const auto badge = [](DeviceRow* row) {
    const QImage image = row->grab().toImage();
    return QRect(row->labelField()->geometry().topLeft() + QPoint(2, 2), QSize(4, 4));
  };
  const QImage cameraImage = camera->grab().toImage();
  const QImage recorderImage = recorder->grab().toImage();
  EXPECT_TRUE(hasColour(cameraImage, badge(camera), theme::accent(), 10));
  EXPECT_TRUE(hasColour(recorderImage, badge(recorder), theme::ok(), 10));

  // A narrow single line forces the shortening. The cut has to fall in the middle: the file count
  // and the last folder name both stay, with the ellipsis between them.
  recorder->summaryLabel()->resize(160, 16);
  const QStringList shown = recorder->summaryLabel()->shownLines();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.first().startsWith("12 files")) << shown.first().toStdString();
  EXPECT_TRUE(shown.first().endsWith("ZOOM_F8")) << shown.first().toStdString();
  EXPECT_TRUE(shown.first().contains(QChar(0x2026)));
}

// A renamed device's badge shows its name from the start: whole when the row can spare the room,
// else its beginning, with the whole name in the tooltip.
TEST(DeviceRow, TheBadgeShowsARenamedDevicesNameFromItsStart) {
  // whole says whether the name fits the badge at the window size set below, so these values
  // depend on that width.
  struct Case {
    const char* label;
    bool whole;
  } cases[] = {
      {"V1", true}, {"Stage left", true}, {"Сцена слева", true}, {"Stage left, second balcony, wide angle", false}};
  for (const Case& c : cases) {
    SourcesHarness h([&](FakeEngine& e) {
      e.reply("snapshot", withDevice(FakeEngine::snapshotReply("idle", 2), 0, "label", c.label));
    });
    h.view->resize(900, 500);
    h.view->show();
    settle();
    QLineEdit* field = h.view->deviceArea()->row(0)->labelField();
    const QString label = QString::fromUtf8(c.label);
    EXPECT_EQ(field->text(), label);
    // A line edit scrolls to keep its cursor in view, so a cursor left at the end would show the
    // tail of a long name.
    EXPECT_EQ(field->cursorPosition(), 0) << c.label;
    const int needed = field->fontMetrics().horizontalAdvance(label);
    const QRect inside = field->contentsRect().marginsRemoved(field->textMargins());
    // Compared for equality, so it checks both ways: the short names must fit, and the long one
    // must really be too wide, or its case would prove nothing.
    EXPECT_EQ(inside.width() >= needed, c.whole) << c.label << ": " << inside.width() << " for " << needed;
    EXPECT_GE(field->width(), 48) << c.label;
    EXPECT_TRUE(field->toolTip().contains(label.toHtmlEscaped())) << c.label;
  }
}

// Return ends the edit: the badge no longer holds the focus and shows a long name shortened with
// "…", its whole name in the tooltip, as it does when it was never edited.
TEST(DeviceRow, ReturnLeavesTheBadgeShowingTheNameAsUnfocused) {
  const QString name = QStringLiteral("Sony FX3 main stage left");
  const json snap = FakeEngine::snapshotReply("idle", 2);
  SourcesHarness h([&](FakeEngine& e) {
    e.reply("snapshot", snap);
    e.reply("renameDevice", {{"renamed", true}});
  });
  h.view->activateWindow();
  // A widget gets keyboard focus only in an active window, so the focus checks below mean nothing
  // until this succeeds.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.view.get()));
  BadgeField* field = h.view->deviceArea()->row(0)->labelField();
  field->setFocus();
  ASSERT_TRUE(field->hasFocus());
  // Selecting everything makes the typed name replace "V1" instead of being added to it.
  field->selectAll();
  QTest::keyClicks(field, name);
  EXPECT_EQ(field->shownText(), name) << "whole while it is edited";

  // Scripted before Return, because the refresh that Return sets off must already find the new
  // name.
  h.engine->reply("snapshot", withDevice(snap, 0, "label", name.toStdString()));
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  // Fetched again because the refresh may have replaced the row, which would leave the old pointer
  // dangling.
  field = h.view->deviceArea()->row(0)->labelField();
  EXPECT_FALSE(field->hasFocus());
  EXPECT_EQ(field->text(), name);
  EXPECT_TRUE(field->shownText().contains(QChar(0x2026))) << field->shownText().toStdString();
  // An ellipsis alone is not enough: the shortened text must also fit the width of the field.
  EXPECT_LE(field->fontMetrics().horizontalAdvance(field->shownText()), field->contentsRect().width());
  EXPECT_TRUE(field->toolTip().contains(name.toHtmlEscaped()));
}

}  // namespace
}  // namespace qvl::shell::test
