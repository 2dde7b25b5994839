// What the export bar shows from the snapshot and the settings.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

#include "core/frame_rates.h"
#include "shell_harness.h"
#include "ui/app_button.h"
#include "ui/export_bar.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// Whole rates are written without decimals and the others with only the digits they need: 25 gives
// "25", 23.976 keeps three places.
TEST(ExportBarDisplay, RateTexts) {
  EXPECT_EQ(exportRateText(29.97), "29.97");
  EXPECT_EQ(exportRateText(23.976), "23.976");
  EXPECT_EQ(exportRateText(59.94), "59.94");
  EXPECT_EQ(exportRateText(25), "25");
  EXPECT_EQ(exportRateText(60), "60");
}

// The screen's long labels need room: while they fit, one line; on a narrow window the export
// buttons take a second line, and no button reaches past the bar's edge.
TEST(ExportBarDisplay, ExportButtonsWrapWhenNarrow) {
  // The state is "done" because the park box, whose position the test measures, is hidden in the
  // other states tested below.
  Harness h([](FakeEngine& e) {
    e.reply("snapshot", FakeEngine::snapshotReply("done", 2));
    e.reply("texts", {{"language", "en"},
                      {"texts",
                       {{"fps", "Frames/s"},
                        {"park_unsynced", "Unsynchronised clips at the end"},
                        {"report_csv", "Report (CSV)…"},
                        {"export_to", "Export to editor:"},
                        {"export_premiere", "Premiere Pro…"},
                        {"export_fcpxml", "Final Cut / Resolve…"}}}});
  });
  ExportBar bar(*h.core);
  bar.show();
  for (int width : {700, 1500}) {
    bar.resize(width, 120);
    // Positions are read only after pending events have run, since a resize reaches the child
    // widgets through the layout.
    QApplication::processEvents();
    QApplication::processEvents();
    const int parkY = bar.parkBox()->mapTo(&bar, QPoint()).y();
    // Maps the button's top right corner into the bar's coordinates, so x is its right edge and y
    // its top.
    const QPoint fcpxml = bar.fcpxmlButton()->mapTo(&bar, QPoint(bar.fcpxmlButton()->width(), 0));
    EXPECT_LE(fcpxml.x(), width) << width;
    // The park box's height is the yardstick. With a box 20 high at y 10, a button on the second
    // line must start below 20, and one on the same line above 30.
    if (width == 700)
      EXPECT_GT(fcpxml.y(), parkY + bar.parkBox()->height() / 2) << "on a second line";
    else
      EXPECT_LT(fcpxml.y(), parkY + bar.parkBox()->height()) << "on the same line";
  }
  EXPECT_LE(bar.minimumSizeHint().width(), 700);
}

TEST(ExportBarDisplay, PickerParkBoxAndPrimaryButton) {
  Harness h;
  ExportBar bar(*h.core);
  bar.show();
  QStringList labels;
  for (int i = 0; i < bar.ratePicker()->count(); ++i) labels << bar.ratePicker()->itemText(i);
  EXPECT_EQ(labels, QStringList({"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}));

  // The picker shows the rate the export uses: a rate outside the usual list joins it in order.
  const struct {
    // Near matches use an existing entry: 30000/1001 is about 29.97003 and shows "29.97" with the
    // count still 8. Any extra rate replaces the previous one, so 48 after 10 gives 9 items, not
    // 10. A rate of 0 shows 23.976.
    double rate;
    QString shown;
    int items;
  } rates[] = {{25, "25", 8},
               {30000.0 / 1001, "29.97", 8},
               {24000.0 / 1001, "23.976", 8},
               {10, "10", 9},
               {48, "48", 9},
               {24.5, "24.5", 9},
               {120, "120", 9},
               {0, "23.976", 8}};
  for (const auto& c : rates) {
    json snap = FakeEngine::snapshotReply("done", 2);
    snap["frameRate"] = c.rate;
    h.engine->reply("snapshot", snap);
    h.core->refresh();
    EXPECT_EQ(bar.ratePicker()->currentText(), c.shown) << c.rate;
    EXPECT_EQ(bar.ratePicker()->count(), c.items) << c.rate;
  }
  // The loop ended with rate 0, so 10 has to be put back before index 0 can mean "10".
  json tenFps = FakeEngine::snapshotReply("done", 2);
  tenFps["frameRate"] = 10;
  h.engine->reply("snapshot", tenFps);
  h.core->refresh();
  h.engine->clearCommands();
  // Emitting the signal stands in for the user's pick; the rate sent follows from the index
  // passed.
  bar.ratePicker()->activated(0);  // "10", before 23.976
  EXPECT_EQ(h.engine->commands()[0].args, json({{"fps", 10.0}}));
  // Returns the picker to its eight usual rates, which the index used at the end of the test
  // relies on.
  h.engine->reply("snapshot", FakeEngine::snapshotReply("done", 2));
  h.core->refresh();
  for (const std::string state : {"idle", "running", "imported", "done"}) {
    h.engine->reply("snapshot", FakeEngine::snapshotReply(state, 2));
    h.core->refresh();
    EXPECT_EQ(bar.parkBox()->isVisible(), state == "done") << state;
  }
  // Exactly one of the two buttons is primary; with no last export it is the Final Cut one.
  for (const auto& [last, premiere] :
       std::vector<std::pair<std::string, bool>>{{"premiere", true}, {"fcpxml", false}, {"", false}}) {
    json settings = FakeEngine::settingsReply();
    settings["lastExport"] = last;
    h.engine->reply("settings", settings);
    h.core->reloadSettings();
    EXPECT_EQ(bar.premiereButton()->primary(), premiere) << last;
    EXPECT_EQ(bar.fcpxmlButton()->primary(), !premiere) << last;
  }

  h.engine->clearCommands();  // showing sent nothing; choosing a rate does
  // Index 3 is 29.97, after 23.976, 24 and 25. The command carries the listed 29.97, not
  // 30000/1001, and the snapshot and rows are then fetched again.
  bar.ratePicker()->activated(3);
  EXPECT_EQ(h.engine->commandNames(), std::vector<std::string>({"setFrameRate", "snapshot", "rows"}));
  EXPECT_EQ(h.engine->commands()[0].args, json({{"fps", 29.97}}));
}

}  // namespace
}  // namespace qvl::shell::test
