// What a result row shows and offers, by its candidates, place, automatic choice, pick and state.
#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

#include "results_harness.h"
#include "ui/row_look.h"
#include "ui/theme.h"

namespace qvl::shell::test {
namespace {

// Checks how a row's data becomes what it shows. Most of the work is on rowLook, which takes a
// Row, whether it is open, whether the run is done, the picked candidate and the playing audition,
// and returns a RowLook that the tests compare field by field. Later tests cover the words and
// colours of decisions and, through the harness, a real ResultRow that must follow the same rules.
// The helper below leaves note and precision unset and gives its rows index 4, so audition keys in
// the table start with "4:".
Row makeRow(QStringList candidates, QString position, int autoIndex, bool chosen, bool edited) {
  Row row;
  row.index = 4;
  row.category = "review";
  row.candidates = std::move(candidates);
  row.position = std::move(position);
  row.autoIndex = autoIndex;
  row.chosen = chosen;
  row.edited = edited;
  return row;
}

// A place equal to one of these counts as being at that candidate: "0:02:00.000" is index 1, while
// "0:09:00.000" and "0:01:30.000" match none.
const QStringList kThree = {"0:01:00.000", "0:02:00.000", "0:03:00.000"};

TEST(RowStates, Table) {
  struct Case {
    const char* name;
    Row row;
    bool open, done;
    // The candidate picked to listen to. When empty, the row falls back to the candidate at its
    // place, then to the automatic one, then to 0.
    std::optional<int> selection;
    QString playing;
    // expectations
    bool strip;
    // One entry per candidate, filled even when the strip is hidden. primary marks the candidate
    // the clip is at, outlined the one being listened to if the clip isn't there, autoMark the
    // automatic one.
    std::vector<bool> primary, outlined, autoMark;
    // Index that the listen button would play; 0 when there are no candidates.
    int listening;
    bool listenPlaying;
    // Keeps: the listened candidate is already the place but not chosen. Confirmed: it is the
    // place and chosen. Moves: confirming would change the place, which is also the value for a
    // row without candidates.
    Confirmation confirmation;
    // autoChoice needs the strip and an edit. expand needs a finished run and a place. editLine
    // needs an open row that may expand. editUndo needs the edit line and an edit, but no strip,
    // since the strip then offers the way back.
    bool autoChoice, expand, editLine, editUndo;
  };
  // To trace one, take "chosen, another picked": the place is index 2, so that is primary; the
  // pick is 0, so that is outlined and listened to; the two differ, so the confirmation is Moves
  // although the row is chosen.
  const std::vector<Case> cases = {
      {"placed at the automatic candidate",
       makeRow(kThree, "0:02:00.000", 1, false, false),
       false,
       true,
       {},
       "",
       true,
       {false, true, false},
       {false, false, false},
       {false, true, false},
       1,
       false,
       Confirmation::Keeps,
       false,
       true,
       false,
       false},
      {"listening to another candidate",
       makeRow(kThree, "0:02:00.000", 1, false, false),
       false,
       true,
       2,
       "4:2",
       true,
       {false, true, false},
       {false, false, true},
       {false, true, false},
       2,
       true,
       Confirmation::Moves,
       false,
       true,
       false,
       false},
      {"chosen by ear and listened",
       makeRow(kThree, "0:03:00.000", 1, true, true),
       false,
       true,
       {},
       "",
       true,
       {false, false, true},
       {false, false, false},
       {false, true, false},
       2,
       false,
       Confirmation::Confirmed,
       true,
       true,
       false,
       false},
      {"chosen, another picked",
       makeRow(kThree, "0:03:00.000", 1, true, true),
       false,
       true,
       0,
       "",
       true,
       {false, false, true},
       {true, false, false},
       {false, true, false},
       0,
       false,
       Confirmation::Moves,
       true,
       true,
       false,
       false},
      {"place among none, automatic 1",
       makeRow(kThree, "0:09:00.000", 1, false, false),
       false,
       true,
       {},
       "",
       true,
       {false, false, false},
       {false, true, false},
       {false, true, false},
       1,
       false,
       Confirmation::Moves,
       false,
       true,
       false,
       false},
      {"no place, no automatic",
       makeRow(kThree, "", -1, false, false),
       true,
       true,
       {},
       "",
       true,
       {false, false, false},
       {true, false, false},
       {false, false, false},
       0,
       false,
       Confirmation::Moves,
       false,
       false,
       false,
       false},
      {"run not done: no strip, no expand",
       makeRow(kThree, "0:02:00.000", 1, false, true),
       true,
       false,
       {},
       "",
       false,
       {false, true, false},
       {false, false, false},
       {false, true, false},
       1,
       false,
       Confirmation::Keeps,
       false,
       false,
       false,
       false},
      {"one candidate, edited, open",
       makeRow({"0:01:00.000"}, "0:01:05.000", 0, false, true),
       true,
       true,
       {},
       "",
       false,
       {false},
       {true},
       {true},
       0,
       false,
       Confirmation::Moves,
       false,
       true,
       true,
       true},
      {"no candidates, open, not edited",
       makeRow({}, "0:01:05.000", -1, false, false),
       true,
       true,
       {},
       "",
       false,
       {},
       {},
       {},
       0,
       false,
       Confirmation::Moves,
       false,
       true,
       true,
       false},
      {"strip and edited, open: undo is the strip's",
       makeRow(kThree, "0:01:30.000", 0, false, true),
       true,
       true,
       {},
       "",
       true,
       {false, false, false},
       {true, false, false},
       {true, false, false},
       0,
       false,
       Confirmation::Moves,
       true,
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    const RowLook look = rowLook(c.row, c.open, c.done, c.selection, c.playing);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(look.strip, c.strip);
    // Fatal, because the loop indexes the expected vectors by the look's size. A new case must
    // give primary, outlined and autoMark the same length.
    ASSERT_EQ(look.candidates.size(), c.primary.size());
    for (size_t k = 0; k < look.candidates.size(); ++k) {
      EXPECT_EQ(look.candidates[k].primary, c.primary[k]) << "k " << k;
      EXPECT_EQ(look.candidates[k].outlined, c.outlined[k]) << "k " << k;
      EXPECT_EQ(look.candidates[k].autoMark, c.autoMark[k]) << "k " << k;
      // Derived from the key instead of listed in the table: with "4:2" playing, only candidate 2
      // may carry the mark.
      EXPECT_EQ(look.candidates[k].playing, c.playing == auditionKey(4, static_cast<int>(k))) << "k " << k;
    }
    EXPECT_EQ(look.listening, c.listening);
    EXPECT_EQ(look.listenPlaying, c.listenPlaying);
    EXPECT_EQ(look.confirmation, c.confirmation);
    EXPECT_EQ(look.autoChoice, c.autoChoice);
    EXPECT_EQ(look.expand, c.expand);
    EXPECT_EQ(look.editLine, c.editLine);
    EXPECT_EQ(look.editUndo, c.editUndo);
  }
}

TEST(RowStates, NoteAndPrecisionPlacesAndTooltip) {
  Row row = makeRow({}, "0:01:00.000", -1, false, false);
  row.note = "low confidence";
  row.precision = "sample";
  RowLook closed = rowLook(row, false, true, {}, "");
  // Closed with a place, the row keeps its note in the tooltip and shows the precision; opening it
  // moves the note to the main line and drops the other two.
  EXPECT_FALSE(closed.noteOnMainLine);
  EXPECT_TRUE(closed.tooltip);
  EXPECT_TRUE(closed.precision);
  RowLook open = rowLook(row, true, true, {}, "");
  EXPECT_TRUE(open.noteOnMainLine);
  EXPECT_FALSE(open.tooltip);
  EXPECT_FALSE(open.precision);
  // Without a place the note moves to the main line even though the row is closed.
  row.position.clear();
  EXPECT_TRUE(rowLook(row, false, true, {}, "").noteOnMainLine) << "a clip without a place shows its note";
}

TEST(RowStates, DecisionTextsAndColours) {
  Harness h([](FakeEngine& e) {
    // The table leaves out "d_bytime", which the fallback check below depends on.
    e.reply("texts", {{"language", "en"},
                      {"texts", {{"d_placed", "placed"}, {"d_group", "group %1"}, {"d_chosen", "chosen by ear"}}}});
  });
  EXPECT_EQ(decisionText(*h.core, "placed"), "placed");
  EXPECT_EQ(decisionText(*h.core, "chosen"), "chosen by ear");
  // The part after the colon fills %1 in the text for "d_group".
  EXPECT_EQ(decisionText(*h.core, "group:3"), "group 3");
  EXPECT_EQ(decisionText(*h.core, "bytime"), "d_bytime") << "a known code missing from the table shows its key";
  // A code that isn't known comes back unchanged, without the "d_" prefix that a known one gets.
  EXPECT_EQ(decisionText(*h.core, "mystery"), "mystery");
  EXPECT_EQ(categoryColor("ok"), theme::ok());
  EXPECT_EQ(categoryColor("review"), theme::warn());
  EXPECT_EQ(categoryColor("none"), theme::error());
  EXPECT_EQ(categoryColor("info"), theme::accent());
}

TEST(RowStates, TheWidgetAppliesTheLook) {
  RowSpec spec;
  spec.category = "review";
  spec.candidates = {"0:01:00.000", "0:02:00.000"};
  spec.position = "0:02:00.000";
  spec.autoIndex = 1;
  // Chosen and placed at candidate 1, with nothing picked: this is the Confirmed state, so a label
  // stands where the confirm button would be.
  spec.chosen = true;
  ResultsHarness h({spec}, [](FakeEngine& e) {
    e.reply("texts", {{"language", "en"}, {"texts", {{"confirmed", "✓ confirmed"}, {"auto_mark", "auto"}}}});
  });
  ResultRow* row = h.view->list()->rowWidget(0);
  ASSERT_TRUE(row);
  // These pointers are used again after the click below, so the row has to keep its button objects
  // when a pick changes the look.
  const auto buttons = row->candidateButtons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(buttons[0]->ghost());
  EXPECT_TRUE(buttons[1]->primary());
  // Shown numbers start at 1, so candidate 0 reads "1".
  EXPECT_EQ(buttons[0]->text(), QString::fromUtf8("1 · 0:01:00.000"));
  EXPECT_TRUE(row->confirmedLabel()->isVisible());
  EXPECT_EQ(row->confirmedLabel()->text(), QString::fromUtf8("✓ confirmed"));
  EXPECT_FALSE(row->confirmButton()->isVisible());
  EXPECT_FALSE(row->positionLabel()->isVisible());
  EXPECT_EQ(row->listenButton()->text(), QString::fromUtf8("▶"));

  // Picking candidate 0 to listen to brings the confirm button back, primary; "♪" while it plays.
  h.engine->reply("renderCandidate", {{"path", ""}});
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_EQ(row->selection(), 0);
  // The pick differs from the place, so the state turns from Confirmed to Moves and there is
  // something to confirm again.
  EXPECT_TRUE(row->confirmButton()->isVisible());
  EXPECT_TRUE(row->confirmButton()->primary());
  EXPECT_TRUE(buttons[0]->look().outlined);
  EXPECT_EQ(h.view->pinned(), std::set<int64_t>{0}) << "auditioning pins the row";
}

}  // namespace
}  // namespace qvl::shell::test
