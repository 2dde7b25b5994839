// The Results screen's status line and warnings box.
#include <QScrollArea>
#include <gtest/gtest.h>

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
  h.engine->raise({{6, true, "\nExported clips: 3 → x\nnote <b>1</b> & more"}});
  h.engine->settle();
  settle();
  ElidedLabel* status = h.view->statusLine();
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->text(), QString::fromUtf8("Exported clips: 3 → x"));
  EXPECT_EQ(status->toolTip(), plainTooltip(QString::fromUtf8("\nExported clips: 3 → x\nnote <b>1</b> & more")));
  EXPECT_TRUE(status->toolTip().contains("&lt;b&gt;1&lt;/b&gt; &amp; more"));

  // Only line breaks: nothing on the line, the text in the tooltip.
  h.engine->raise({{4, false, "\n\n"}});
  h.engine->settle();
  settle();
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(status->toolTip(), plainTooltip("\n\n"));
}

TEST(ResultsStatus, AFailureInTheErrorColourOnTwoLinesAtMost) {
  ResultsHarness h({RowSpec{}});
  h.view->resize(1000, 700);
  const QString longText = QString("Could not write /very/long/path/").repeated(20) + "export.fcpxml";
  h.engine->raise({{6, false, longText.toStdString()}});
  h.engine->settle();
  settle();
  ElidedLabel* status = h.view->statusLine();
  const QStringList lines = status->shownLines();
  EXPECT_LE(lines.size(), 2);
  EXPECT_TRUE(lines.join(' ').contains(QChar(0x2026))) << "shortened in the middle";
  EXPECT_TRUE(lines.last().endsWith("export.fcpxml"));
}

// A one-line text laid out at the width it asks for is shown whole, whatever the fractions of its
// glyph widths; one pixel less and it is shortened in the middle.
TEST(ElidedLabel, TextAtItsOwnWidthIsNotCut) {
  for (const char* text : {"лучший вариант по звуку", "weak match, confirmed by the neighbouring clips", "V1 · A2",
                           "слабое совпадение, подтверждено соседними клипами"}) {
    for (int size : {11, 12, 13}) {
      ElidedLabel label;
      label.setFont(theme::font(size));
      label.setText(QString::fromUtf8(text));
      label.resize(label.sizeHint());
      EXPECT_EQ(label.shownLines(), QStringList(QString::fromUtf8(text))) << text << " " << size;
      label.resize(label.sizeHint().width() - 1, label.sizeHint().height());
      EXPECT_TRUE(label.shownLines().value(0).contains(QChar(0x2026))) << text << " " << size;
    }
  }
}

TEST(ResultsStatus, AnEarlierOutcomeLeavesWhenTheNextRunStarts) {
  ResultsHarness h({RowSpec{}});
  h.engine->raise({{5, false, "Cancelled"}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.view->statusLine()->text(), "Cancelled");
  json running = FakeEngine::snapshotReply("running", 2);
  running["hasResult"] = false;
  h.engine->reply("snapshot", running);
  h.engine->raise({{0}});
  h.engine->settle();
  settle();
  EXPECT_FALSE(h.view->statusLine()->isVisible());
  // A message during the run is shown again.
  h.engine->raise({{4, true, "A1: 2 files"}});
  h.engine->settle();
  settle();
  EXPECT_EQ(h.view->statusLine()->text(), "A1: 2 files");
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
