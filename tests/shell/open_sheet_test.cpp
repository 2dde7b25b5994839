// The open-session sheet over the scripted engine: its list, its rows and its buttons.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "core/session_texts.h"
#include "ui/open_sheet.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// 1781600000 is 08:53:20 UTC on 16 June 2026, and the seconds are dropped. The zone is fixed so
// the hour does not depend on the machine. German gets the same text as English here; Russian has
// its own form.
TEST(OpenSheet, DateTextFollowsTheLanguage) {
  qputenv("TZ", "UTC");
  EXPECT_EQ(sessionDateText(1781600000, "en"), "16 Jun 2026, 08:53");
  EXPECT_EQ(sessionDateText(1781600000, "de"), "16 Jun 2026, 08:53");
  EXPECT_EQ(sessionDateText(1781600000, "ru"), "16 июн. 2026 г., 08:53");
}

// Follows two sessions from the engine's reply to their rows, then opens the first by a click.
TEST(OpenSheet, ListsTheSessionsInTheEnginesOrderAndOpensOne) {
  WindowHarness h([](FakeEngine& e) {
    e.reply(
        "savedSessions",
        {{"sessions",
          {{{"title", "Concert"}, {"path", "/s/Concert.qvl"}, {"modified", 1781600000}, {"devices", 1}, {"clips", 41}},
           {{"title", "<b>Rehearsal</b>"},
            {"path", "/s/R.qvl"},
            {"modified", 1781500000},
            {"devices", 2},
            {"clips", 7}}}}});
    // The row's second line fills this template with date, devices and clips, choosing the one or
    // many word by count: 1 and 41 give "1 device" and "41 clips".
    e.reply("texts", {{"language", "en"},
                      {"texts",
                       {{"session_meta", "%1 · %2 · %3"},
                        {"device_one", "device"},
                        {"device_many", "devices"},
                        {"clip_one", "clip"},
                        {"clip_many", "clips"}}}});
  });
  // Set before the sheet opens, since the rows' dates are compared as UTC.
  qputenv("TZ", "UTC");
  h.engine->clearCommands();
  h.ui.setOpenSheet(true);
  OpenSheet* sheet = h.window->openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"snapshot", "savedSessions", "settings"}));
  ASSERT_EQ(sheet->rows().size(), 2u);
  // Lets the layout finish; the scroll bar's visibility means little before that.
  settle();
  auto* scroll = sheet->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "two sessions fit: no scroll bar";
  QStringList texts;
  for (QLabel* label : sheet->rows()[0]->findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, QStringList({"Concert", "16 Jun 2026, 08:53 · 1 device · 41 clips"}));
  texts.clear();
  for (QLabel* label : sheet->rows()[1]->findChildren<QLabel*>()) {
    texts << label->text();
    // text() returns the tags whether or not they are rendered, so the format is checked too: with
    // QLabel's automatic format the title would show as bold.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  EXPECT_EQ(texts, QStringList({"<b>Rehearsal</b>", "15 Jun 2026, 05:06 · 2 devices · 7 clips"}));

  h.engine->clearCommands();
  // The path, not the title, tells the engine which session to open.
  sheet->rows()[0]->click();
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"openSession", "snapshot", "rows"}));
  EXPECT_EQ(h.engine->commands()[0].args, json({{"path", "/s/Concert.qvl"}}));
  settle();
  EXPECT_FALSE(h.ui.openSheet());
}

TEST(OpenSheet, EmptyListStillOffersFileAndFolder) {
  QTemporaryDir home;
  const QString sessions = home.filePath("Documents/Quorvel/Sessions");
  WindowHarness h([&](FakeEngine& e) {
    e.replyText("savedSessions", std::nullopt);  // a failed reply lists nothing
    json settings = FakeEngine::settingsReply();
    settings["sessionsDir"] = sessions.toStdString();
    e.reply("settings", settings);
    e.reply("lastFolder", {{"path", "/media/sessions"}});
  });
  h.ui.setOpenSheet(true);
  OpenSheet* sheet = h.window->openSheet();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->rows().empty());
  bool none = false;
  // The label carries the text key itself here, so the key is what to look for.
  for (QLabel* label : sheet->findChildren<QLabel*>()) none = none || label->text() == "session_none";
  EXPECT_TRUE(none);

  // The folder does not exist yet under the new temporary home; it has to be created before the
  // platform is asked to open it.
  sheet->showSessionsFolder();
  EXPECT_TRUE(QDir(sessions).exists());
  EXPECT_EQ(h.platform.opened, QStringList({sessions}));
  EXPECT_EQ(h.window->openSheet(), sheet);  // stays open

  h.engine->clearCommands();
  // No panel answer is scripted yet, so the panel counts as cancelled: the start folder is asked
  // for, but nothing is remembered or opened.
  sheet->openFile();  // cancelled
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"lastFolder"}));
  h.platform.panelAnswers = {QString("/media/sessions/Old.qvl")};
  h.engine->clearCommands();
  sheet->openFile();
  ASSERT_EQ(h.platform.filePanels.back().first, "open");
  EXPECT_EQ(h.platform.filePanels.back().second.startFolder, "/media/sessions");
  // The chosen file is remembered before it is opened, and the panel starts in the folder that
  // lastFolder returned.
  EXPECT_EQ(h.engine->commandNames(),
            std::vector<std::string>({"lastFolder", "rememberFile", "openSession", "snapshot", "rows"}));
  EXPECT_EQ(h.engine->commands()[1].args, json({{"kind", "session"}, {"path", "/media/sessions/Old.qvl"}}));
}

}  // namespace
}  // namespace qvl::shell::test
