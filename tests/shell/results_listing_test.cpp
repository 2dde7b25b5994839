// Which rows the Results screen lists, its chips, and when it forgets what was expanded or pinned.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "results_harness.h"
#include "ui/app_button.h"
#include "ui/filter_chip.h"
#include "ui/results_listing.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// Rows 0..7: ok, review, none, info, ok, review, none, info.
std::vector<RowSpec> mixed() {
  std::vector<RowSpec> rows;
  const char* categories[] = {"ok", "review", "none", "info"};
  for (int i = 0; i < 8; ++i) {
    RowSpec spec;
    spec.category = categories[i % 4];
    // A row of category "none" is given an empty position. That keeps its expand button hidden,
    // which the recorder test checks on row 2, so rows that a test expands must come from the
    // other categories.
    if (spec.category == "none") spec.position = "";
    rows.push_back(spec);
  }
  return rows;
}

// Calls isListed directly, with no window. Each case sets one category against one filter: "all"
// lists even a "none" row, "ok" also takes "info", and "review" and "none" refuse "info". The last
// two cases show that a pin outweighs the filter.
TEST(ResultsListing, TheRule) {
  Row row;
  // This must equal the number in the pinned set below; with another index, the set would pin a
  // different row and the last two cases would fail.
  row.index = 3;
  const struct {
    const char* category;
    const char* filter;
    bool pinned;
    bool listed;
  } cases[] = {
      {"ok", "all", false, true},       {"none", "all", false, true},   {"ok", "ok", false, true},
      {"info", "ok", false, true},      {"review", "ok", false, false}, {"review", "review", false, true},
      {"info", "review", false, false}, {"none", "none", false, true},  {"info", "none", false, false},
      {"ok", "review", true, true},     {"ok", "none", true, true},
  };
  for (const auto& c : cases) {
    row.category = c.category;
    const std::set<int64_t> pinned = c.pinned ? std::set<int64_t>{3} : std::set<int64_t>{};
    EXPECT_EQ(isListed(row, c.filter, pinned), c.listed)
        << c.category << " under " << c.filter << " pinned " << c.pinned;
  }
}

// Under "ok" the list is rows 0 and 4 plus the "info" rows 3 and 7, four in all, the same 4 that
// the label test reads on that chip.
TEST(ResultsListing, ChipsListWhatTheirNumbersCount) {
  ResultsHarness h(mixed());
  ASSERT_EQ(h.listed(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  QTest::mouseClick(h.view->chip("ok"), Qt::LeftButton);
  EXPECT_EQ(h.listed(), (std::vector<int64_t>{0, 3, 4, 7}));
  EXPECT_TRUE(h.view->chip("ok")->chosen());
  // No return to "all" in between: a chip replaces the filter before it, so nothing of the "ok"
  // list may remain here.
  QTest::mouseClick(h.view->chip("review"), Qt::LeftButton);
  EXPECT_EQ(h.listed(), (std::vector<int64_t>{1, 5}));
  QTest::mouseClick(h.view->chip("none"), Qt::LeftButton);
  EXPECT_EQ(h.listed(), (std::vector<int64_t>{2, 6}));
}

// Follows one row through its pins: expanding pins it, a filter change drops the pin but not the
// selection, and closing pins it again. The steps build on each other, so their order matters.
TEST(ResultsListing, ExpandingPinsAndAFilterChangeUnpins) {
  ResultsHarness h(mixed());
  ResultRow* row5 = h.view->list()->rowWidget(5);
  ASSERT_TRUE(row5);
  ASSERT_TRUE(row5->expandButton()->isVisible());
  QTest::mouseClick(row5->expandButton(), Qt::LeftButton);
  EXPECT_EQ(h.view->selected(), 5);
  EXPECT_EQ(h.view->pinned(), std::set<int64_t>{5});
  EXPECT_TRUE(h.view->list()->rowWidget(5)->editLine()->isVisible());

  // Row 5 is itself "review", so it stays listed under this filter by its category and can still
  // be clicked after its pin is gone.
  QTest::mouseClick(h.view->chip("review"), Qt::LeftButton);
  EXPECT_TRUE(h.view->pinned().empty());
  EXPECT_EQ(h.view->selected(), 5) << "the expanded row stays expanded";
  QTest::mouseClick(h.view->list()->rowWidget(5)->expandButton(), Qt::LeftButton);  // close: pins again
  EXPECT_EQ(h.view->selected(), -1);
  QTest::mouseClick(h.view->chip("ok"), Qt::LeftButton);
  // Closing row 5 had pinned it, and a pin would list it here although it is "review". Its absence
  // shows that changing the filter cleared that pin too.
  EXPECT_EQ(h.listed(), (std::vector<int64_t>{0, 3, 4, 7}));
}

TEST(ResultsListing, ThePinnedRowStaysWhenItsCategoryChanges) {
  std::vector<RowSpec> rows = mixed();
  ResultsHarness h(rows);
  // The filter is chosen before the row is expanded, because a filter change empties the pins and
  // would undo the one this test needs.
  QTest::mouseClick(h.view->chip("review"), Qt::LeftButton);
  QTest::mouseClick(h.view->list()->rowWidget(5)->expandButton(), Qt::LeftButton);
  // Row 5 is confirmed: it becomes "ok"; the last row to check is row 1, also resolved.
  rows[5].category = "ok";
  // Both "review" rows have to change. If row 1 stayed, the count would be 1 and the chip would
  // remain.
  rows[1].category = "ok";
  // Both replies are replaced before the events are raised, so whatever is fetched in answer to
  // them already holds the new categories.
  h.engine->reply("rows", rowsReply(rows));
  h.engine->reply("snapshot", doneSnapshot(rows));
  h.engine->raise({{QVL_EVENT_ROW_CHANGED, true, "", 5}, {QVL_EVENT_STATE_CHANGED}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.view->chip("review"), nullptr) << "no chip at a count of 0";
  EXPECT_EQ(h.view->filter(), "review");
  EXPECT_EQ(h.listed(), std::vector<int64_t>{5}) << "only the pinned row";
}

TEST(ResultsListing, StateOrRecorderChangeForgetsSelectionAndPins) {
  std::vector<RowSpec> rows = mixed();
  json snap = doneSnapshot(rows);
  snap["recorders"] = {"A1", "A2"};
  ResultsHarness h(rows, [&](FakeEngine& e) { e.reply("snapshot", snap); });
  QComboBox* picker = h.view->recorderPicker();
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->count(), 2);
  QTest::mouseClick(h.view->list()->rowWidget(5)->expandButton(), Qt::LeftButton);
  ASSERT_EQ(h.view->selected(), 5);

  // The user picks the second recorder; the engine switches.
  json second = snap;
  // The fake engine does not switch by itself; the snapshot after the switch is prepared before
  // the pick. The index counts from 0, so 1 is "A2".
  second["currentRecorder"] = 1;
  h.engine->reply("snapshot", second);
  // Empties the record of commands so that commands[0] is the first one sent because of the pick.
  h.engine->clearCommands();
  // The signal is emitted by hand, as Qt sends it only for a user's choice. Emitting it does not
  // move the box, so the currentIndex of 1 expected below must come from the view following the
  // new snapshot.
  picker->activated(1);
  const auto commands = h.engine->commands();
  ASSERT_GE(commands.size(), 1u);
  EXPECT_EQ(commands[0].name, "setCurrentRecorder");
  EXPECT_EQ(commands[0].args, json({{"index", 1}}));
  EXPECT_EQ(h.view->selected(), -1);
  EXPECT_TRUE(h.view->pinned().empty());
  EXPECT_EQ(picker->currentIndex(), 1);

  // A run starts: the state changes.
  EXPECT_FALSE(h.view->list()->rowWidget(2)->expandButton()->isVisible()) << "row 2 has no place";
  // The recorder change left nothing selected, so another row is expanded first; otherwise the
  // checks after the state change would pass without proving anything.
  QTest::mouseClick(h.view->list()->rowWidget(4)->expandButton(), Qt::LeftButton);
  ASSERT_EQ(h.view->selected(), 4);
  h.engineChange(FakeEngine::snapshotReply("running", 2), rowsReply({}));
  EXPECT_EQ(h.view->selected(), -1);
  EXPECT_TRUE(h.view->pinned().empty());
}

TEST(ResultsListing, ChipLabelsFollowImportedAndCamerasOnly) {
  std::vector<RowSpec> rows = mixed();
  const json texts = {{"language", "en"},
                      {"texts",
                       {{"all", "All %1"},
                        {"placed_n", "Placed %1"},
                        {"found_n", "Found %1"},
                        {"review_n", "Check %1"},
                        {"notfound_n", "Not found %1"},
                        {"nopair_n", "No pair %1"},
                        {"position_hint", "recorder hint"},
                        {"position_hint_cams", "cameras hint"}}}};
  // Collects the labels in chip order, so one comparison covers the texts, their order and the
  // number of chips.
  const auto labels = [](ResultsView& v) {
    QStringList shown;
    for (FilterChip* chip : v.chips()) shown << chip->text();
    return shown;
  };
  {
    ResultsHarness h(rows, [&](FakeEngine& e) { e.reply("texts", texts); });
    EXPECT_EQ(labels(*h.view), (QStringList{"All 8", "Placed 4", "Check 2", "Not found 2"}));
    EXPECT_EQ(h.view->hintLabel()->text(), "recorder hint");
    EXPECT_TRUE(h.view->hintLabel()->isVisible());
  }
  {
    json snap = doneSnapshot(rows);
    // Only this flag differs from the first block; it swaps the fourth chip's text and the hint,
    // while the counts stay the same.
    snap["camerasOnly"] = true;
    ResultsHarness h(rows, [&](FakeEngine& e) {
      e.reply("texts", texts);
      e.reply("snapshot", snap);
    });
    EXPECT_EQ(labels(*h.view), (QStringList{"All 8", "Placed 4", "Check 2", "No pair 2"}));
    EXPECT_EQ(h.view->hintLabel()->text(), "cameras hint");
  }
  {
    ResultsHarness h(rows, [&](FakeEngine& e) {
      e.reply("texts", texts);
      e.reply("snapshot", doneSnapshot(rows, "imported"));
    });
    EXPECT_EQ(labels(*h.view), (QStringList{"All 8", "Found 4", "Check 2", "Not found 2"}));
    EXPECT_FALSE(h.view->hintLabel()->isVisible());
    // Row 0 is built like row 4, which the recorder test can expand in a finished run, so here it
    // is the imported state that hides the button.
    ResultRow* row = h.view->list()->rowWidget(0);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->expandButton()->isVisible()) << "an imported timeline offers no editing";
  }
}

TEST(ResultsListing, WithoutAResultTheRunsProgressOrAnInvitation) {
  json running = FakeEngine::snapshotReply("running", 2);
  // 0.425 is 42.5 percent and is expected to read "42 %", not 43.
  running["progress"] = 0.425;
  running["progressText"] = "Analysing clips: 14 of 33";
  running["timeText"] = "Started 14:02";
  ResultsHarness h({}, [&](FakeEngine& e) {
    e.reply("snapshot", running);
    e.reply("texts", {{"language", "en"}, {"texts", {{"no_results", "No results yet."}}}});
  });
  EXPECT_FALSE(h.view->list()->isVisible());
  EXPECT_TRUE(h.view->emptyBlock()->isVisible());
  EXPECT_EQ(h.view->emptyLines(), (QStringList{"Analysing clips: 14 of 33", "Started 14:02", "42 %"}));
  EXPECT_FALSE(h.view->saveButton()->isEnabled());
  // The invitation text was in the table during the run as well, but the run's own lines took its
  // place; it appears once the state is idle.
  h.engineChange(FakeEngine::snapshotReply("idle", 2), rowsReply({}));
  EXPECT_EQ(h.view->emptyLines(), QStringList{"No results yet."});
}

}  // namespace
}  // namespace qvl::shell::test
