// The Results screen's status line and warnings box.
#include <gtest/gtest.h>
#include <QScrollArea>

#include "appcore/text_table.h"
#include "core/text_template.h"
#include "results_harness.h"
#include "ui/elided_label.h"
#include "ui/screen_texts.h"
#include "ui/theme.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

TEST(ResultsStatus, FirstLineShownTheWholeTextAsTooltip) {
  ResultsHarness h({RowSpec{}});
  EXPECT_FALSE(h.view->statusLine()->isVisible());
  h.engine->raise({{QVL_EVENT_EXPORTED, true, "\nExported clips: 3 → x\nnote <b>1</b> & more"}});
  h.engine->settle();
  settle();
  ElidedLabel* status = h.view->statusLine();
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->text(), QString::fromUtf8("Exported clips: 3 → x"));
  EXPECT_EQ(status->toolTip(), plainTooltip(QString::fromUtf8("\nExported clips: 3 → x\nnote <b>1</b> & more")));
  EXPECT_TRUE(status->toolTip().contains("&lt;b&gt;1&lt;/b&gt; &amp; more"));

  // Only line breaks: nothing on the line, the text in the tooltip.
  h.engine->raise({{QVL_EVENT_MESSAGE, false, "\n\n"}});
  h.engine->settle();
  settle();
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(status->toolTip(), plainTooltip("\n\n"));
}

TEST(ResultsStatus, AFailureInTheErrorColourOnTwoLinesAtMost) {
  ResultsHarness h({RowSpec{}});
  h.view->resize(1000, 700);
  const QString longText = QString("Could not write /very/long/path/").repeated(20) + "export.fcpxml";
  h.engine->raise({{QVL_EVENT_EXPORTED, false, longText.toStdString()}});
  h.engine->settle();
  settle();
  ElidedLabel* status = h.view->statusLine();
  const QStringList lines = status->shownLines();
  EXPECT_LE(lines.size(), 2);
  EXPECT_TRUE(lines.join(' ').contains(QChar(0x2026))) << "shortened in the middle";
  EXPECT_TRUE(lines.last().endsWith("export.fcpxml"));
}

// A text laid out at the width it asks for is shown whole on one line, whatever the fractions of
// its glyph widths; one pixel less and a one-line label shortens it in the middle, a two-line
// label wraps it.
TEST(ElidedLabel, TextAtItsOwnWidthIsNotCut) {
  for (const char* text :
       {"лучший вариант по звуку", "weak match, confirmed by the neighbouring clips", "V1 · A2",
        "слабое совпадение, подтверждено соседними клипами", "между соседними клипами подходят несколько мест"}) {
    for (int size : {11, 12, 13}) {
      for (int lines : {1, 2}) {
        ElidedLabel label(lines);
        label.setFont(theme::font(size));
        label.setText(QString::fromUtf8(text));
        label.resize(label.sizeHint());
        EXPECT_EQ(label.shownLines(), QStringList(QString::fromUtf8(text))) << text << " " << size << " " << lines;
        label.resize(label.sizeHint().width() - 1, label.sizeHint().height());
        if (lines == 1)
          EXPECT_TRUE(label.shownLines().value(0).contains(QChar(0x2026))) << text << " " << size;
        else
          EXPECT_EQ(label.shownLines().join(' '), QString::fromUtf8(text)) << text << " " << size;
      }
    }
  }
}

TEST(ResultsStatus, AnEarlierOutcomeLeavesWhenTheNextRunStarts) {
  ResultsHarness h({RowSpec{}});
  h.engine->raise({{QVL_EVENT_FINISHED, false, "Cancelled"}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.view->statusLine()->text(), "Cancelled");
  json running = FakeEngine::snapshotReply("running", 2);
  running["hasResult"] = false;
  h.engine->reply("snapshot", running);
  h.engine->raise({{QVL_EVENT_STATE_CHANGED}});
  h.engine->settle();
  settle();
  EXPECT_FALSE(h.view->statusLine()->isVisible());
  // A message during the run is shown again.
  h.engine->raise({{QVL_EVENT_MESSAGE, true, "A1: 2 files"}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.view->statusLine()->text(), "A1: 2 files");
}

// The engine's text table in one language, as its "texts" reply gives it.
TextMap engineTable(const std::string& language) {
  appcore::setLanguage(language);
  TextMap table;
  for (const auto& [key, text] : appcore::allTexts())
    table.try_emplace(QString::fromStdString(key), QString::fromStdString(text));
  appcore::setLanguage("en");
  return table;
}

TEST(ResultsStatus, FollowsTheLanguageAtOnce) {
  const json en = {{"language", "en"},
                   {"texts", {{"m_moved", "%1: placed by hand"}, {"m_export_done", "Exported: %1 clips to %2"}}}};
  const json ru = {
      {"language", "ru"},
      {"texts", {{"m_moved", "%1: поставлен вручную"}, {"m_export_done", "Экспортировано клипов: %1 в %2"}}}};
  ResultsHarness h({RowSpec{}}, [&](FakeEngine& e) { e.reply("texts", en); });
  h.engine->raise(
      {{QVL_EVENT_EXPORTED, false, "Exported: 3 clips to /tmp/a.fcpxml\nC0010.MP4: placed by hand\nffmpeg: EOF"}});
  h.engine->settle();
  settle();
  ASSERT_EQ(h.view->statusLine()->text(), "Exported: 3 clips to /tmp/a.fcpxml");

  h.engine->reply("texts", ru);
  h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
  settle();
  EXPECT_EQ(h.view->statusLine()->text(), QString::fromUtf8("Экспортировано клипов: 3 в /tmp/a.fcpxml"));
  // Every line that the table made follows; a line it did not make stays as it was.
  EXPECT_EQ(h.core->status(),
            QString::fromUtf8("Экспортировано клипов: 3 в /tmp/a.fcpxml\nC0010.MP4: поставлен вручную\nffmpeg: EOF"));
  EXPECT_FALSE(h.core->statusOk());
  EXPECT_TRUE(h.view->statusLine()->toolTip().contains(QString::fromUtf8("поставлен вручную")));
  // The log keeps what was said when it was said.
  EXPECT_EQ(h.core->log().front().text, "Exported: 3 clips to /tmp/a.fcpxml");
}

// Every message of the engine's table, filled in one language, reads as the same message filled
// in the other.
TEST(ResultsStatus, EveryEngineMessageCarriesIntoTheOtherLanguage) {
  const TextMap en = engineTable("en");
  const TextMap ru = engineTable("ru");
  const QStringList args = {"C0010.MP4", "17", "/media/day 1", "4", "2:03.500"};
  // All of them as the lines of one status, each line on its own.
  QStringList keys, english, russian;
  for (const auto& [key, text] : en) {
    if (!key.startsWith("m_") || !ru.count(key)) continue;
    keys << key;
    english << fillTemplate(text, args);
    russian << fillTemplate(ru.at(key), args);
  }
  ASSERT_GT(keys.size(), 20);
  const QStringList toRussian = retranslate(english.join('\n'), en, ru).split('\n');
  const QStringList toEnglish = retranslate(russian.join('\n'), ru, en).split('\n');
  ASSERT_EQ(toRussian.size(), keys.size());
  ASSERT_EQ(toEnglish.size(), keys.size());
  for (qsizetype i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(toRussian[i], russian[i]) << keys[i].toStdString();
    EXPECT_EQ(toEnglish[i], english[i]) << keys[i].toStdString();
  }
}

TEST(ResultsStatus, RetranslateCases) {
  const TextMap from = {{"a", "%1 of %2 done"}, {"b", "%2 then %1"}, {"c", "%1"}, {"d", "%1: %1 twice"}, {"e", "Done"}};
  const TextMap to = {
      {"a", "готово %2 из… %1"}, {"b", "%1 потом %2"}, {"c", "[%1]"}, {"d", "%1 дважды"}, {"e", "Готово"}};
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"3 of 9 done", "готово 9 из… 3"},
      {"x then y", "y потом x"},
      {"Done", "Готово"},
      {"Done\n\n3 of 9 done", "Готово\n\nготово 9 из… 3"},
      {"a: a twice", "a дважды"},
      {"a: b twice", "a: b twice"},                                    // the repeated argument must repeat
      {"a line the table never made", "a line the table never made"},  // not taken by a bare "%1"
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(retranslate(QString::fromUtf8(c.text), from, to), QString::fromUtf8(c.expected)) << c.text;
}

TEST(ResultsStatus, WarningsBoxHeight) {
  const struct {
    int warnings;
    int height;
  } cases[] = {{1, 18}, {3, 54}, {6, 96}, {9, 96}};
  for (const auto& c : cases) {
    json snap = doneSnapshot({RowSpec{}});
    for (int i = 0; i < c.warnings; ++i) snap["warnings"].push_back("C100" + std::to_string(i) + ".MP4: skipped");
    ResultsHarness h({RowSpec{}}, [&](FakeEngine& e) { e.reply("snapshot", snap); });
    EXPECT_TRUE(h.view->warningsBox()->isVisible());
    EXPECT_EQ(h.view->warningsBox()->height(), c.height) << c.warnings;
  }
  ResultsHarness none({RowSpec{}});
  EXPECT_FALSE(none.view->warningsBox()->isVisible());
}

}  // namespace
}  // namespace qvl::shell::test
