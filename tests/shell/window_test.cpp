/*
 * Drives the main window over a scripted engine and checks its menus, shortcuts, sidebar, banners
 * and widths. The tests act through the window's actions, its buttons or the shared UIState, then
 * read the result from widgets, that state or the engine's list of commands. Tests that depend on
 * activation or visibility show the window first; the others read it unshown. The last two tests
 * build a ScreenshotScene instead, which takes language, screen and size from its options.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "tools/screenshot_scene.h"
#include "ui/in_use_banner.h"
#include "ui/sidebar.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

TEST(Window, MinimumSizeAndFileMenu) {
  WindowHarness h;
  EXPECT_EQ(h.window->minimumSize(), QSize(980, 640));
  QMenu* file = h.window->menuBar()->actions().at(0)->menu();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->title(), "File");
  const auto actions = file->actions();
  // Separators count as actions, so five commands and two separators make seven. The ASSERT
  // protects the indexed reads below.
  ASSERT_EQ(actions.size(), 7);
  // The empty entries at places 2 and 5 stand for the separators, which have neither text nor
  // shortcut.
  const QStringList labels = {"New session…", "Open…", "", "Save", "Save as…", "", "Quit"};
  const QList<QKeySequence> keys = {QKeySequence("Ctrl+N"), QKeySequence("Ctrl+O"),       QKeySequence(),
                                    QKeySequence("Ctrl+S"), QKeySequence("Ctrl+Shift+S"), QKeySequence(),
                                    QKeySequence("Ctrl+Q")};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(actions[i]->text(), labels[i]) << i;
    EXPECT_EQ(actions[i]->shortcut(), keys[i]) << i;
  }
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_TRUE(actions[5]->isSeparator());
}

TEST(Window, CtrlQClosesTheWindowAsItsCloseButtonDoes) {
  WindowHarness h;
  h.window->show();
  h.window->activateWindow();
  // Qt delivers a window shortcut only to the active window, so the key press has to wait for
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
  QTest::keyClick(h.window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(h.window->isVisible());
}

TEST(Window, SaveNeedsADevice) {
  WindowHarness h;
  EXPECT_TRUE(h.window->newAction()->isEnabled());
  EXPECT_TRUE(h.window->openAction()->isEnabled());
  EXPECT_FALSE(h.window->saveAction()->isEnabled());
  EXPECT_FALSE(h.window->saveAsAction()->isEnabled());
  // trigger() on a disabled action does nothing, so the last command must still be "rows", left
  // over from loading.
  h.window->saveAction()->trigger();
  EXPECT_EQ(h.engine->commandNames().back(), "rows") << "a disabled Save sent a command";

  h.engineState("idle", 1);
  EXPECT_TRUE(h.window->saveAction()->isEnabled());
  EXPECT_TRUE(h.window->saveAsAction()->isEnabled());
  // Save as and New share one name sheet state, so the second trigger replaces the SaveAs mode
  // with New.
  h.window->saveAsAction()->trigger();
  EXPECT_EQ(h.ui.nameSheet(), NameSheetMode::SaveAs);
  h.window->newAction()->trigger();
  EXPECT_EQ(h.ui.nameSheet(), NameSheetMode::New);
  h.window->openAction()->trigger();
  EXPECT_TRUE(h.ui.openSheet());
}

TEST(Window, HelpEntryShowsHelpAndHighlightsItsButton) {
  WindowHarness h;
  h.window->helpAction()->trigger();
  EXPECT_EQ(h.ui.screen(), Screen::Help);
  EXPECT_EQ(h.window->currentScreen(), h.window->screenWidget(Screen::Help));
  // Every button is checked, not just Help's, so a highlight left behind on another screen would
  // show.
  for (Screen s : kScreens) EXPECT_EQ(h.window->sidebar()->button(s)->isChecked(), s == Screen::Help);

  QTest::mouseClick(h.window->sidebar()->button(Screen::Settings), Qt::LeftButton);
  EXPECT_EQ(h.ui.screen(), Screen::Settings);
  // A second click on the current screen must leave its button checked; an ordinary checkable
  // button would switch itself off.
  QTest::mouseClick(h.window->sidebar()->button(Screen::Settings), Qt::LeftButton);
  for (Screen s : kScreens) EXPECT_EQ(h.window->sidebar()->button(s)->isChecked(), s == Screen::Settings);
}

TEST(Window, LabelsFollowTheLanguage) {
  WindowHarness h;
  // The labels are read straight after this call, with no wait between, so they must be renewed
  // before setSetting returns. The actions and buttons are asked for again each time.
  h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
  EXPECT_EQ(h.window->newAction()->text(), QString::fromUtf8("Новая сессия…"));
  EXPECT_EQ(h.window->saveAsAction()->text(), QString::fromUtf8("Сохранить как…"));
  EXPECT_EQ(h.window->helpAction()->text(), QString::fromUtf8("Справка"));
  EXPECT_EQ(h.window->menuBar()->actions().at(0)->text(), QString::fromUtf8("Файл"));
  EXPECT_EQ(h.window->sidebar()->button(Screen::Sources)->text(), QString::fromUtf8("Источники"));
}

// A second Quorvel on the same data folder keeps no autosave: its window says so above every
// screen, in the interface language, for as long as it is open.
TEST(Window, ASecondProgramOnTheDataFolderSaysItIsAlreadyOpen) {
  WindowHarness alone;
  // Without the flag no banner exists at all, rather than a hidden one.
  EXPECT_EQ(alone.window->inUseBanner(), nullptr);

  // The flag is put into the snapshot reply before the window is built, so the banner belongs to
  // the window from its start.
  WindowHarness h([](FakeEngine& e) {
    nlohmann::json snap = FakeEngine::snapshotReply();
    snap["dataFolderInUse"] = true;
    e.reply("snapshot", snap);
  });
  h.window->show();
  ASSERT_NE(h.window->inUseBanner(), nullptr);
  EXPECT_TRUE(h.window->inUseBanner()->isVisible());
  EXPECT_EQ(h.window->inUseBanner()->text(), "Quorvel is already open in another window.");
  for (Screen s : kScreens) {
    h.ui.setScreen(s);
    EXPECT_TRUE(h.window->inUseBanner()->isVisible());
  }
  h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
  EXPECT_EQ(h.window->inUseBanner()->text(), QString::fromUtf8("Quorvel уже открыт в другом окне."));
  // Keeping the pointer lets the last check show that the same banner stays, not that a new one
  // took its place.
  InUseBanner* banner = h.window->inUseBanner();
  h.engineState("done", 2);  // a later snapshot without the flag leaves the banner up
  EXPECT_EQ(h.window->inUseBanner(), banner);
}

TEST(Window, TheScreenshotSceneDrawsTheChosenLanguageAndScreen) {
  SceneOptions options;
  // The options are filled in before the scene is constructed from them; the test makes no later
  // change of screen or language.
  options.language = "ru";
  options.screen = Screen::Help;
  ScreenshotScene scene(options);
  EXPECT_EQ(scene.window().helpAction()->text(), QString::fromUtf8("Справка"));
  EXPECT_EQ(scene.window().menuBar()->actions().at(0)->text(), QString::fromUtf8("Файл"));
  EXPECT_EQ(scene.window().currentScreen(), scene.window().screenWidget(Screen::Help));
  EXPECT_TRUE(scene.window().sidebar()->button(Screen::Help)->isChecked());
}

// No screen needs sideways scrolling at the narrowest window, in either language's words.
TEST(Window, NoScreenScrollsSidewaysAtTheNarrowestWindow) {
  // Runs each screen in both languages, since longer words in either could widen a layout. 980 by
  // 640 is the minimum size checked in the first test.
  for (const char* language : {"en", "ru"}) {
    for (Screen screen : kScreens) {
      SceneOptions options;
      options.language = language;
      options.screen = screen;
      options.state = "done";
      options.devices = 3;
      options.size = QSize(980, 640);
      ScreenshotScene scene(options);
      scene.capture();
      for (QScrollArea* area : scene.window().currentScreen()->findChildren<QScrollArea*>()) {
        // A hidden area shows no scroll bar whatever its width, so it would tell nothing.
        if (!area->isVisible()) continue;
        // On failure the message gives the width the content asks for beside the width on offer,
        // which shows how much has to be saved.
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
            << language << " screen " << static_cast<int>(screen) << ": " << area->widget()->minimumSizeHint().width()
            << " wide in " << area->viewport()->width();
      }
    }
  }
}

}  // namespace
}  // namespace qvl::shell::test
