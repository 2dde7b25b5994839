// The Settings screen's actions: what each sends, in order, and what it leaves in the status line.
// Runs under its own session bus (dbus-run-session) for the file manager.
#include <gtest/gtest.h>
#include <QDBusConnection>

#include "core/file_manager.h"
#include "shell_harness.h"
#include "ui/app_button.h"
#include "ui/elided_label.h"
#include "ui/settings_view.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// Scripts only the texts whose wording the tests compare. A key left out here shows as the key
// itself, which is why buttons are found by names such as "set_try" and a log line reads
// "m_no_sound_device".
struct ActionsHarness : Harness {
  std::unique_ptr<SettingsView> view;
  ActionsHarness()
      : Harness([](FakeEngine& e) {
          e.reply("texts", {{"language", "en"},
                            {"texts",
                             {{"cache_cleared", "Cache cleared: %1 freed"},
                              {"set_reset_done", "Settings reset"},
                              {"folder_chosen", "Folder chosen: %1"},
                              {"set_export_folder", "Export folder"},
                              {"byte_one", "byte"},
                              {"byte_many", "bytes"}}}});
        }) {
    view = std::make_unique<SettingsView>(*core);
    // Drops what starting the bridge and building the view sent, so the command lists below hold
    // only what an action sends.
    engine->clearCommands();
  }
};

TEST(SettingsActions, ClearCacheReportsTheFreedSizeThenReReads) {
  ActionsHarness h;
  h.engine->reply("clearCache", {{"bytes", 1500000}, {"files", 3}});
  h.view->clearCache();
  EXPECT_EQ(h.view->status(), "Cache cleared: 1.5 MB freed");
  // The settings are read again after the clearing, not before it, and nothing else is sent.
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"clearCache", "settings"}));

  h.engine->replyText("clearCache", std::nullopt);  // a failed command counts as nothing freed
  h.view->clearCache();
  EXPECT_EQ(h.view->status(), "Cache cleared: 0 bytes freed");
}

// The whole list is compared, so order counts: the reset goes first, and the texts, settings,
// snapshot and rows read afterwards already reflect it. A further command or a swapped pair fails
// the test.
TEST(SettingsActions, ResetReloadsEverythingAndSaysSo) {
  ActionsHarness h;
  h.view->resetAll();
  EXPECT_EQ(h.engine->commandNames(),
            std::vector<std::string>({"resetSettings", "texts", "settings", "snapshot", "rows"}));
  EXPECT_EQ(h.view->status(), "Settings reset");
}

// An action's message stands by the button that made it, not at the foot of a page taller than
// the smallest window.
TEST(SettingsActions, EachMessageStandsByItsButton) {
  ActionsHarness h;
  h.engine->reply("clearCache", {{"bytes", 1500000}, {"files", 3}});
  h.platform.panelAnswers = {QString("/media/exports")};
  h.platform.outputsCanPlay = false;  // the sound test and the log folder fail, and say so there
  h.platform.handlers = false;
  h.view->resize(980 - 200, 640 - 84);
  h.view->show();
  settle();
  // Finds a button by its untranslated key, which works only while the harness leaves these labels
  // out of its texts.
  const auto button = [&](const char* key) -> AppButton* {
    for (AppButton* b : h.view->findChildren<AppButton*>())
      if (b->text() == QString::fromLatin1(key)) return b;
    return nullptr;
  };
  const struct {
    const char* key;
    std::function<void()> act;
  } actions[] = {{"set_try", [&] { button("set_try")->click(); }},
                 {"set_cache_clear", [&] { h.view->clearCache(); }},
                 {"set_choose", [&] { h.view->chooseExportFolder(); }},
                 {"set_logs_show", [&] { button("set_logs_show")->click(); }},
                 {"set_reset", [&] { h.view->resetAll(); }}};
  for (const auto& action : actions) {
    action.act();
    settle();
    // Looked up and measured only after the action has settled, because a message that appears can
    // move the rows of the page.
    QWidget* pressed = button(action.key);
    ASSERT_TRUE(pressed) << action.key;
    ElidedLabel* line = h.view->statusLine();
    ASSERT_TRUE(line) << action.key;
    EXPECT_FALSE(line->text().isEmpty()) << action.key;
    EXPECT_EQ(line->text(), h.view->status());
    QWidget* page = pressed->window();
    // The button and the message may have different parents, so both rectangles are mapped to the
    // top-level widget before they are compared.
    const QRect by(pressed->mapTo(page, QPoint()), pressed->size());
    const QRect message(line->mapTo(page, QPoint()), line->size());
    // Only the vertical distance between the centres counts, above or below. With the button's
    // centre at 300, a message centred at 340 is 40 px away and passes, while one at 360 is 60 px
    // away and fails.
    EXPECT_LT(std::abs(message.center().y() - by.center().y()), 60)
        << action.key << ": the message is " << message.center().y() - by.center().y() << " px from its button";
  }
}

// "Try it" and ticking the finish sound play it; where no sound device can, the log says so.
TEST(SettingsActions, TheSoundTestTellsWhenNothingCanPlay) {
  for (bool device : {true, false}) {
    // A new harness for each case, so the recorded sounds and the log both start empty.
    ActionsHarness h;
    h.platform.outputsCanPlay = device;
    AppButton* tryIt = nullptr;
    for (AppButton* b : h.view->findChildren<AppButton*>())
      if (b->text() == "set_try") tryIt = b;
    ASSERT_TRUE(tryIt);
    tryIt->click();
    // The sound is requested once whether or not a device can play it; the two cases differ only
    // in what reaches the log.
    EXPECT_EQ(h.platform.sounds, std::vector<SystemSound>{SystemSound::Glass}) << device;
    if (device) {
      EXPECT_TRUE(h.core->log().empty());
    } else {
      ASSERT_EQ(h.core->log().size(), 1u);
      EXPECT_EQ(h.core->log().back().text, "m_no_sound_device");
      EXPECT_FALSE(h.core->log().back().ok);
    }
  }
}

TEST(SettingsActions, ChoosingTheExportFolder) {
  ActionsHarness h;
  h.engine->reply("lastFolder", {{"path", "/media/last"}});
  // One answer for two calls: the first takes it, and the second finds none left and counts as
  // cancelled.
  h.platform.panelAnswers = {QString("/media/exports")};
  h.view->chooseExportFolder();
  ASSERT_EQ(h.platform.filePanels.size(), 1u);
  EXPECT_EQ(h.platform.filePanels[0].first, "folder");
  EXPECT_EQ(h.platform.filePanels[0].second.title, "Export folder");
  EXPECT_EQ(h.platform.filePanels[0].second.startFolder, "/media/last");
  const auto commands = h.engine->commands();
  // At least three, since the first three commands are what matters: look up the last folder to
  // start the panel there, remember the chosen one, then store it as the setting. Commands after
  // these are allowed.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0].name, "lastFolder");
  EXPECT_EQ(commands[0].args, json({{"kind", "export"}}));
  EXPECT_EQ(commands[1].name, "rememberFolder");
  EXPECT_EQ(commands[1].args, json({{"kind", "export"}, {"path", "/media/exports"}}));
  EXPECT_EQ(commands[2].name, "setSettings");
  EXPECT_EQ(commands[2].args, json({{"exportFolder", "/media/exports"}}));
  EXPECT_EQ(h.view->status(), "Folder chosen: /media/exports");

  h.engine->clearCommands();
  h.view->chooseExportFolder();  // cancelled: the panel gives nothing
  // Cancelling leaves just the lookup made before the panel opened; nothing is remembered or
  // stored, and the earlier message stays.
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"lastFolder"}));
  EXPECT_EQ(h.view->status(), "Folder chosen: /media/exports");
}

TEST(SettingsActions, LogFolderGoesToTheFileManager) {
  ActionsHarness h;
  h.view->showLogFolder();
  EXPECT_EQ(h.platform.shownInFileManager, QStringList({"/tmp/logs"}));
}

// Plays the file manager on the bus. The class info gives the exported slot its D-Bus interface
// name, which Qt would otherwise derive from the class name. Q_OBJECT in a .cpp file is also why
// the .moc is included at the end.
class FileManagerService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  std::vector<QStringList> calls;

 public slots:
  void ShowItems(const QStringList& uris, const QString&) { calls.push_back(uris); }
};

TEST(SettingsActions, ShowItemsOnTheSessionBusElseTheFallback) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  int fallbacks = 0;
  // Run before the service below is registered, so the call finds no file manager of this test's
  // own and has to end in the fallback. The result arrives through the event loop, hence the wait.
  showItemInFileManager("/tmp/no service/logs", [&] { ++fallbacks; });
  ASSERT_TRUE(waitUntil([&] { return fallbacks == 1; }, 8000));

  FileManagerService service;
  // The object is registered before the name, so a call that arrives as soon as the name is taken
  // already finds it.
  ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &service, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
  showItemInFileManager("/tmp/data dir/logs", [&] { ++fallbacks; });
  ASSERT_TRUE(waitUntil([&] { return !service.calls.empty(); }, 5000));
  // The path travels as a file URI, so the space in "data dir" becomes %20.
  EXPECT_EQ(service.calls[0], QStringList({"file:///tmp/data%20dir/logs"}));
  // Gives a late fallback the chance to run before the count is checked: it must still be 1, from
  // the first call.
  settle();
  EXPECT_EQ(fallbacks, 1);
  // The session bus connection is shared by the whole process; a name left registered would still
  // be taken in later tests.
  bus.unregisterService("org.freedesktop.FileManager1");
}

}  // namespace
}  // namespace qvl::shell::test

#include "settings_actions_test.moc"
