// Every message the window keeps on screen follows a change of the language: each is worded
// again in the new language, with the same file names and sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "appcore/text_table.h"
#include "core/text_template.h"
#include "ui/app_button.h"
#include "ui/elided_label.h"
#include "ui/export_bar.h"
#include "ui/results_view.h"
#include "ui/settings_view.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// The engine's text table in one language, as its "texts" reply gives it.
json engineTexts(const std::string& language) {
  // The language of the text table is global to the process, so it is set for the read and put
  // back to English before returning.
  appcore::setLanguage(language);
  json texts = json::object();
  for (const auto& [key, text] : appcore::allTexts())
    if (!texts.contains(key)) texts[key] = text;  // the first row of a key wins, as in the engine
  appcore::setLanguage("en");
  return {{"language", language}, {"texts", texts}};
}

QString text(const json& texts, const char* key) {
  // A key missing from the table gives the key itself, so a test compares readable text instead of
  // throwing.
  return QString::fromStdString(texts["texts"].value(key, std::string(key)));
}

// Presses the Settings screen's button of that text key, as the English table words it.
void pressSettingsButton(WindowHarness& h, const char* key) {
  // Finds the button by its English label, so it must be pressed while the window still shows the
  // English table.
  const QString label = text(engineTexts("en"), key);
  for (AppButton* button : h.window->screenWidget(Screen::Settings)->findChildren<AppButton*>())
    if (button->text() == label) return button->click();
  // Reached when no label matched. The failure does not stop the caller, but the test then fails
  // with the key named.
  ADD_FAILURE() << "no button " << key;
}

TEST(StatusesLanguage, EachShownMessageTakesTheNewLanguage) {
  const json en = engineTexts("en");
  const json ru = engineTexts("ru");
  // act brings the message up, shown reads it from the screen, and expected words it from a given
  // table. Because expected takes the table, the same case serves for English and Russian.
  struct Case {
    const char* name;
    std::function<void(WindowHarness&)> act;
    std::function<QString(WindowHarness&)> shown;
    std::function<QString(const json&)> expected;
  };
  // The helpers take the harness as an argument because each case builds a new window.
  const auto settings = [](WindowHarness& h) {
    return qobject_cast<SettingsView*>(h.window->screenWidget(Screen::Settings));
  };
  const auto settingsMessage = [=](WindowHarness& h) {
    ElidedLabel* line = settings(h)->statusLine();
    // The line may be null; an empty text then fails the comparison instead of crashing the test.
    return line ? line->text() : QString();
  };
  const auto resultsStatus = [](WindowHarness& h) {
    return qobject_cast<ResultsView*>(h.window->screenWidget(Screen::Results))->statusLine()->text();
  };
  const auto saveReport = [](WindowHarness& h) {
    h.ui.setScreen(Screen::Results);
    // The save panel's answer is queued before the report is asked for, since the panel takes it
    // during that call.
    h.platform.panelAnswers = {QString("/media/day 1/report.csv")};
    h.window->screenWidget(Screen::Results)->findChild<ExportBar*>()->saveReport();
  };
  const Case cases[] = {
      {"cache cleared",
       [=](WindowHarness& h) {
         // Zero bytes is worded with the plural unit, "0 " and the text of "byte_many", and that
         // unit has to change language along with the sentence around it.
         h.engine->reply("clearCache", {{"bytes", 0}, {"files", 0}});
         settings(h)->clearCache();
       },
       settingsMessage,
       [](const json& t) { return fillTemplate(text(t, "cache_cleared"), {"0 " + text(t, "byte_many")}); }},
      {"folder chosen",
       [=](WindowHarness& h) {
         h.platform.panelAnswers = {QString("/media/exports")};
         settings(h)->chooseExportFolder();
       },
       settingsMessage, [](const json& t) { return fillTemplate(text(t, "folder_chosen"), {"/media/exports"}); }},
      {"settings reset", [=](WindowHarness& h) { settings(h)->resetAll(); }, settingsMessage,
       [](const json& t) { return text(t, "set_reset_done"); }},
      {"no sound device",
       [=](WindowHarness& h) {
         h.platform.outputsCanPlay = false;
         pressSettingsButton(h, "set_try");
       },
       settingsMessage, [](const json& t) { return text(t, "m_no_sound_device"); }},
      {"log folder not shown",
       [=](WindowHarness& h) {
         // With no handlers the platform cannot show the folder, so the message names the path
         // instead.
         h.platform.handlers = false;
         pressSettingsButton(h, "set_logs_show");
       },
       settingsMessage, [](const json& t) { return fillTemplate(text(t, "m_show_failed"), {"/tmp/logs"}); }},
      {"report saved",
       [=](WindowHarness& h) {
         h.engine->reply("saveTable", {{"written", true}});
         saveReport(h);
       },
       resultsStatus, [](const json& t) { return text(t, "report_saved") + ": /media/day 1/report.csv"; }},
      {"report not saved",
       [=](WindowHarness& h) {
         // The same action as the case above; the engine's "written" flag alone turns the saved
         // message into the failed one.
         h.engine->reply("saveTable", {{"written", false}});
         saveReport(h);
       },
       resultsStatus, [](const json& t) { return text(t, "report_failed"); }},
  };
  for (const Case& c : cases) {
    // The whole English table is loaded, so expected texts and shown texts come from the same
    // source.
    WindowHarness h([&](FakeEngine& e) {
      e.reply("texts", en);
      e.reply("snapshot", FakeEngine::snapshotReply("done", 2));
    });
    h.ui.setScreen(Screen::Settings);
    h.window->show();
    settle();
    c.act(h);
    settle();
    // Stops here if the message never appeared, since the switch of language below would then
    // prove nothing.
    ASSERT_EQ(c.shown(h), c.expected(en)) << c.name;
    // The Russian table must be scripted before the setting changes, because the change is what
    // makes the core ask for its texts again.
    h.engine->reply("texts", ru);
    h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
    settle();
    EXPECT_EQ(c.shown(h), c.expected(ru)) << c.name;
    // Guards the check above: if both languages worded a message alike, a line that was never
    // reworded would pass.
    EXPECT_NE(c.expected(ru), c.expected(en)) << c.name;
  }
}

// An export that its editor does not open: the export's own message keeps the status line, the
// failure naming the editor stands under it in the failure colour and follows the language, the
// log keeps its line, and the next export that opens takes the failure away.
TEST(StatusesLanguage, AnEditorThatDoesNotOpenIsSaidBesideTheExport) {
  const json en = engineTexts("en");
  const json ru = engineTexts("ru");
  const QString file = "/media/day 1/Concert.fcpxml";
  // The count 18 and the file stay the same in both languages, so just the wording around them may
  // differ.
  const auto exported = [&](const json& t) { return fillTemplate(text(t, "m_exported"), {"18", file}); };
  // Both cases fail to open the editor; whether it is installed decides which message the note
  // shows.
  const struct {
    const char* name;
    bool installed;
    const char* key;
  } cases[] = {{"not installed", false, "m_editor_missing"}, {"did not start", true, "m_editor_not_started"}};
  for (const auto& c : cases) {
    WindowHarness h([&](FakeEngine& e) {
      e.reply("texts", en);
      e.reply("snapshot", FakeEngine::snapshotReply("done", 2));
      e.reply("exportTo", {{"written", true}, {"openAfter", "resolve"}});
    });
    h.ui.setScreen(Screen::Results);
    h.window->show();
    settle();
    auto* results = qobject_cast<ResultsView*>(h.window->screenWidget(Screen::Results));
    // Runs one export with its panel answer and finished event scripted first. said is the table
    // in use at that moment, since the event carries a sentence that is already worded.
    const auto exportOnce = [&](const json& said) {
      h.engine->raiseOn("exportTo", {{QVL_EVENT_EXPORTED, true, exported(said).toStdString()}}, {});
      h.platform.panelAnswers = {file};
      results->findChild<ExportBar*>()->exportAs("fcpxml");
      h.engine->settle();
      settle();
    };
    h.platform.handlers = false;
    h.platform.editorsInstalled = c.installed;
    exportOnce(en);
    ElidedLabel* note = results->statusNoteLine();
    EXPECT_EQ(results->statusLine()->text(), exported(en)) << c.name;
    EXPECT_EQ(note->text(), fillTemplate(text(en, c.key), {"DaVinci Resolve"})) << c.name;
    EXPECT_TRUE(note->isVisible()) << c.name;
    // The two lines may have different parents, so both positions are mapped to the results view:
    // the left edges must match, and the note must start at or below the bottom of the status
    // line.
    EXPECT_EQ(note->mapTo(results, QPoint()).x(), results->statusLine()->mapTo(results, QPoint()).x()) << c.name;
    EXPECT_GE(note->mapTo(results, QPoint()).y(),
              results->statusLine()->mapTo(results, QPoint()).y() + results->statusLine()->height())
        << c.name;
    // The log words the failure with its own key and the file, not with the note's text, so it is
    // searched for separately and must be marked as failed.
    const auto logged = std::find_if(h.core->log().begin(), h.core->log().end(), [&](const LogLine& line) {
      return line.text == fillTemplate(text(en, "m_no_handler"), {file});
    });
    ASSERT_NE(logged, h.core->log().end()) << c.name;
    EXPECT_FALSE(logged->ok) << c.name;

    h.engine->reply("texts", ru);
    h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
    settle();
    // The event came with an English sentence, so this passes just if the shell words the export
    // again instead of keeping the event's string.
    EXPECT_EQ(results->statusLine()->text(), exported(ru)) << c.name;
    EXPECT_EQ(note->text(), fillTemplate(text(ru, c.key), {"DaVinci Resolve"})) << c.name;
    EXPECT_NE(text(ru, c.key), text(en, c.key)) << c.name;

    // Opening works now even where the editor still counts as not installed, so the first case
    // also shows that a successful open is enough to remove the note.
    h.platform.handlers = true;
    exportOnce(ru);
    EXPECT_EQ(results->statusLine()->text(), exported(ru)) << c.name;
    EXPECT_TRUE(note->isHidden()) << c.name;
    // The core must forget the note too; hiding the label alone would leave the old failure in the
    // state behind it.
    EXPECT_TRUE(h.core->statusNote().isEmpty()) << c.name;
  }
}

}  // namespace
}  // namespace qvl::shell::test
