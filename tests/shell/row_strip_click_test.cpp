// A click lands on what the row draws there: after a nudge, a confirmation or a language switch
// the candidate strip lays out with its row at once, so the open button is pressed, not "Auto".
#include <gtest/gtest.h>
#include <QTest>

#include "appcore/text_table.h"
#include "results_harness.h"
#include "ui/app_button.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// The engine's own words in a language.
json engineTexts(const std::string& language) {
  appcore::setLanguage(language);
  json texts = json::object();
  for (const auto& [key, text] : appcore::allTexts())
    if (!texts.contains(key)) texts[key] = text;
  appcore::setLanguage("en");
  return {{"language", language}, {"texts", texts}};
}

RowSpec candidates(const std::string& position, bool chosen, bool edited) {
  RowSpec spec;
  spec.category = "review";
  spec.decision = chosen ? "chosen" : "review";
  spec.candidates = {"0:01:00.000", "0:02:00.000", "0:03:00.000"};
  spec.position = position;
  spec.chosen = chosen;
  spec.edited = edited;
  spec.autoIndex = 1;
  return spec;
}

// Presses whatever the row draws at the centre of its open button, as a pointer would.
void clickWhereTheOpenButtonIs(ResultRow* row) {
  const QPoint at = row->expandButton()->mapTo(row, row->expandButton()->rect().center());
  QWidget* target = row->childAt(at);
  ASSERT_TRUE(target);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(row, at));
}

TEST(RowStripClick, TheOpenButtonOpensAfterEachChange) {
  enum class Change { Nudge, Confirm, Language };
  // Wide enough for the strip on the main line, and the smallest window, where it has a line of its own.
  for (const int width : {1400, 780})
    for (const Change change : {Change::Nudge, Change::Confirm, Change::Language}) {
      const RowSpec before = candidates("0:02:00.000", false, false);
      // What the engine holds after the change: the clip moved or confirmed elsewhere, with "Auto".
      const RowSpec after = change == Change::Nudge     ? candidates("0:02:01.000", false, true)
                            : change == Change::Confirm ? candidates("0:03:00.000", true, true)
                                                        : candidates("0:03:00.000", true, true);
      const std::vector<RowSpec> start = {change == Change::Language ? after : before};
      ResultsHarness h(start, [&](FakeEngine& e) {
        e.reply("texts", engineTexts("en"));
        e.reply("renderCandidate", {{"path", ""}});
        e.replyAfter("nudgeClip", "rows", rowsReply({after}));
        e.replyAfter("chooseCandidate", "rows", rowsReply({after}));
        e.replyAfter("setSettings", "texts", engineTexts("ru"));
      });
      h.core->reloadTexts();
      h.view->resize(width, 500);
      settle();
      ResultRow* row = h.view->list()->rowWidget(0);
      ASSERT_TRUE(row);
      switch (change) {
        case Change::Nudge:
          clickWhereTheOpenButtonIs(row);
          ASSERT_EQ(h.view->selected(), 0);
          QTest::mouseClick(row->nudgeButton(3), Qt::LeftButton);
          break;
        case Change::Confirm:
          QTest::mouseClick(row->candidateButtons()[2], Qt::LeftButton);
          QTest::mouseClick(row->confirmButton(), Qt::LeftButton);
          break;
        case Change::Language:
          h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
          break;
      }
      settle();
      row = h.view->list()->rowWidget(0);
      ASSERT_TRUE(row);
      ASSERT_TRUE(row->autoChoiceButton()->isVisible());
      const int64_t openBefore = h.view->selected();
      h.engine->clearCommands();
      clickWhereTheOpenButtonIs(row);
      const std::string name[] = {"nudge at " + std::to_string(width), "confirm at " + std::to_string(width),
                                  "language at " + std::to_string(width)};
      EXPECT_NE(h.view->selected(), openBefore) << name[static_cast<int>(change)] << ": the row did not open or close";
      for (const std::string& command : h.engine->commandNames())
        EXPECT_TRUE(command != "undoMove" && command != "autoAll")
            << name[static_cast<int>(change)] << ": the click sent " << command;
      EXPECT_FALSE(row->autoChoiceButton()
                       ->geometry()
                       .translated(row->candidateStrip()->pos())
                       .intersects(row->expandButton()->geometry().translated(
                           row->expandButton()->parentWidget()->mapTo(row, QPoint()))))
          << name[static_cast<int>(change)] << ": Auto lies over the open button";
    }
}

}  // namespace
}  // namespace qvl::shell::test
