// The progress block: the readiness line, the percentage and bar, and the start and cancel
// buttons with Ctrl+Return.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>

#include "sources_harness.h"
#include "ui/app_button.h"
#include "ui/elided_label.h"
#include "ui/progress_block.h"
#include "ui/screen_texts.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

TEST(Progress, ReadinessByDeviceCounts) {
  const struct {
    int cameras, recorders;
    const char* key;
  } cases[] = {{0, 0, "need_camera"},        {0, 2, "need_camera"},        {1, 0, "need_recorder_or_camera"},
               {2, 0, "cameras_only_ready"}, {3, 0, "cameras_only_ready"}, {1, 1, "ready_to_sync"},
               {2, 3, "ready_to_sync"}};
  // Recorders alone do not satisfy the line: {0, 2} still asks for a camera, while two cameras
  // without a recorder, {2, 0}, are enough.
  for (const auto& c : cases) EXPECT_EQ(readinessKey(c.cameras, c.recorders), c.key) << c.cameras << "," << c.recorders;

  // The line reads the counts only: every device switched off still reads "ready".
  json snap = FakeEngine::snapshotReply("idle", 2);
  for (auto& device : snap["devices"]) device["enabled"] = false;
  // The snapshot is fixed data, so switching the devices off changes nothing else in it; canStart
  // has to be cleared by hand to match.
  snap["canStart"] = false;
  SourcesHarness h([&](FakeEngine& e) {
    e.reply("snapshot", snap);
    e.reply("texts", {{"language", "en"}, {"texts", {{"ready_to_sync", "Ready to synchronise"}}}});
  });
  ProgressBlock* block = h.view->progressBlock();
  EXPECT_EQ(block->readinessLabel()->text(), "Ready to synchronise");
  EXPECT_FALSE(block->startButton()->isEnabled());
}

TEST(Progress, PercentageTruncatesTowardZero) {
  const struct {
    double fraction;
    const char* text;
  } cases[] = {{0.0, "0 %"}, {0.425, "42 %"}, {0.5, "50 %"}, {0.999, "99 %"}, {1.0, "100 %"}};
  // Rounding would turn 0.999 into 100 % while work is still left; cutting off the decimals gives
  // 99 %, and 0.425 (42.5) gives 42 %.
  for (const auto& c : cases) EXPECT_EQ(percentText(c.fraction), c.text) << c.fraction;
}

TEST(Progress, BusyDisplayFollowsTheSnapshot) {
  json snap = FakeEngine::snapshotReply("running", 3);
  snap["progress"] = 0.425;
  snap["progressText"] = "Analysing clips: 14 of 33";
  snap["timeText"] = "Started 14:02";
  SourcesHarness h([&](FakeEngine& e) { e.reply("snapshot", snap); });
  ProgressBlock* block = h.view->progressBlock();
  EXPECT_TRUE(block->timeLabel()->isVisible());
  EXPECT_EQ(block->timeLabel()->text(), "Started 14:02");
  EXPECT_EQ(block->percentLabel()->text(), "42 %");
  EXPECT_EQ(block->stepLabel()->text(), "Analysing clips: 14 of 33");
  EXPECT_TRUE(block->cancelButton()->isVisible());
  EXPECT_FALSE(block->startButton()->isVisible());
  EXPECT_FALSE(block->readinessLabel()->isVisible());
  // The expected width comes from the bar's width as laid out, whatever that is, and the cast
  // drops the fraction: a bar 300 wide would be filled to 127, not 127.5.
  EXPECT_EQ(block->bar()->fillWidth(), static_cast<int>(block->bar()->width() * 0.425));

  snap["progress"] = 0.0;
  h.engineSnapshot(snap);
  EXPECT_EQ(block->bar()->fillWidth(), 8) << "the fill never narrows below 8";
  snap["progress"] = 1.0;
  h.engineSnapshot(snap);
  EXPECT_EQ(block->bar()->fillWidth(), block->bar()->width());
  EXPECT_EQ(block->percentLabel()->text(), "100 %");
}

// Ctrl+Return as the user types it into the window.
void pressCtrlReturn(QWidget* window) {
  QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
  QTest::qWait(200);  // the button's shortcut animates its click
}

TEST(Progress, CtrlReturnStartsOnlyWhenAllowedAndIdle) {
  const struct {
    const char* state;
    bool canStart;
    bool starts;
  } cases[] = {{"idle", true, true}, {"idle", false, false}, {"running", true, false}};
  // Each refusal has one cause: the second case is idle but lacks canStart, while the third has
  // canStart and is held back by its running state.
  for (const auto& c : cases) {
    json snap = FakeEngine::snapshotReply(c.state, 2);
    snap["canStart"] = c.canStart;
    SourcesHarness h([&](FakeEngine& e) { e.reply("snapshot", snap); });
    h.view->activateWindow();
    // A window's shortcut needs the window to be active; without this wait, the cases that expect
    // no commands could pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.view.get()));
    // Reading the record also empties it, so the commands sent while the window was built do not
    // mix with those the key causes.
    h.sent();
    pressCtrlReturn(h.view.get());
    const auto names = h.sent();
    if (c.starts)
      EXPECT_EQ(names, (std::vector<std::string>{"snapshot", "start", "snapshot", "rows"})) << c.state;
    else
      EXPECT_TRUE(names.empty()) << c.state << " canStart " << c.canStart;
  }
}

TEST(Progress, CancelSendsCancelOnly) {
  SourcesHarness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("running", 2)); });
  AppButton* cancel = h.view->progressBlock()->cancelButton();
  ASSERT_TRUE(cancel->isVisible() && cancel->isEnabled());
  h.sent();
  QTest::mouseClick(cancel, Qt::LeftButton);
  // Cancel goes out without the snapshot reads that surround start, and the fake engine goes on
  // answering "running".
  EXPECT_EQ(h.sent(), std::vector<std::string>{"cancel"});
  EXPECT_TRUE(cancel->isVisible()) << "the busy display stays until the snapshot says otherwise";
}

// A mouse button event as the window system delivers it, with its time in milliseconds.
void mouse(QWidget* target, QEvent::Type type, quint64 at) {
  const QPointF inside = QRectF(target->rect()).center();
  QMouseEvent event(type, inside, target->mapToGlobal(inside), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  // The time is set by hand, so a test can place clicks a chosen number of milliseconds apart
  // without waiting.
  event.setTimestamp(at);
  QApplication::sendEvent(target, &event);
}

TEST(Progress, ADoubleClickOnSynchroniseDoesNotCancelTheRunItStarted) {
  SourcesHarness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("idle", 2)); });
  ProgressBlock* block = h.view->progressBlock();
  // Swapped in after the window is built: the start button is still there to press, and the
  // snapshot read after "start" puts Cancel in its place.
  h.engine->reply("snapshot", FakeEngine::snapshotReply("running", 2));  // what "start" leads to
  // Taken from the platform, so the times below follow its setting. With 400 ms, the second press
  // comes at 10'399, just inside the interval counted from the first press, and the separate click
  // at 10'600.
  const quint64 interval = static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  h.sent();
  mouse(block->startButton(), QEvent::MouseButtonPress, 10'000);
  mouse(block->startButton(), QEvent::MouseButtonRelease, 10'040);
  EXPECT_EQ(h.sent(), (std::vector<std::string>{"snapshot", "start", "snapshot", "rows"}));
  AppButton* cancel = block->cancelButton();
  ASSERT_TRUE(cancel->isVisible());
  // The second click of the double click lands on Cancel, now under the pointer.
  mouse(cancel, QEvent::MouseButtonPress, 10'000 + interval - 1);
  mouse(cancel, QEvent::MouseButtonDblClick, 10'000 + interval - 1);
  // This release falls after the interval has run out, yet it must not cancel: its press came too
  // early to count.
  mouse(cancel, QEvent::MouseButtonRelease, 10'000 + interval + 30);
  EXPECT_TRUE(h.sent().empty());
  // A click of its own, later, cancels.
  mouse(cancel, QEvent::MouseButtonPress, 10'000 + interval + 200);
  mouse(cancel, QEvent::MouseButtonRelease, 10'000 + interval + 260);
  EXPECT_EQ(h.sent(), std::vector<std::string>{"cancel"});
}

}  // namespace
}  // namespace qvl::shell::test
