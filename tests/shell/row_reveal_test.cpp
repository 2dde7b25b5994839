// A row opens and closes along an ease-out curve of 0.2 s, its edit line fading in and out; the
// tests step the animation by hand.
#include <gtest/gtest.h>
#include <QScrollBar>
#include <QTest>

#include "results_harness.h"
#include "ui/app_button.h"
#include "ui/row_reveal.h"

namespace qvl::shell::test {
namespace {

// Holds the animation where the test puts it.
void at(RowReveal& reveal, int milliseconds) {
  reveal.animation().pause();
  reveal.animation().setCurrentTime(milliseconds);
}

TEST(RowReveal, EasesOutOverAFifthOfASecond) {
  RowReveal reveal;
  EXPECT_EQ(reveal.openness(3), 0.0);
  reveal.select(3);
  EXPECT_EQ(reveal.animation().state(), QAbstractAnimation::Running);
  EXPECT_EQ(reveal.animation().duration(), 200);
  at(reveal, 0);
  EXPECT_EQ(reveal.openness(3), 0.0);
  // Ease-out, the cubic Bézier (0, 0, 0.58, 1): most of the way in the first half, the rest slowly.
  const double expected[][2] = {{50, 0.378}, {100, 0.685}, {150, 0.907}};
  double last = 0;
  for (const auto& [ms, openness] : expected) {
    at(reveal, static_cast<int>(ms));
    EXPECT_NEAR(reveal.openness(3), openness, 0.01) << ms;
    EXPECT_GT(reveal.openness(3), last);
    last = reveal.openness(3);
  }
  at(reveal, 200);
  EXPECT_EQ(reveal.openness(3), 1.0);
  EXPECT_FALSE(reveal.moving(3));
  EXPECT_EQ(reveal.animation().state(), QAbstractAnimation::Stopped);
}

TEST(RowReveal, OneRowClosesAsAnotherOpensAndAPressMidwayTurnsBack) {
  RowReveal reveal;
  reveal.select(3);
  at(reveal, 200);
  reveal.select(5);
  at(reveal, 100);
  const double half = reveal.openness(5);
  EXPECT_NEAR(reveal.openness(3), 1 - half, 1e-9);

  // Row 5 pressed again mid-way: it closes from where it is, row 3 stays closing.
  const double row3 = reveal.openness(3);
  reveal.select(-1);
  at(reveal, 0);
  EXPECT_NEAR(reveal.openness(5), half, 1e-9);
  EXPECT_NEAR(reveal.openness(3), row3, 1e-9);
  at(reveal, 200);
  EXPECT_EQ(reveal.openness(5), 0.0);
  EXPECT_EQ(reveal.openness(3), 0.0);

  reveal.select(-1);  // no change: nothing moves
  EXPECT_EQ(reveal.animation().state(), QAbstractAnimation::Stopped);
}

TEST(RowReveal, TheRowGrowsAndItsEditLineFadesInThenBackOut) {
  RowSpec spec;
  ResultsHarness h({spec, spec});
  ResultList* list = h.view->list();
  ResultRow* row = list->rowWidget(0);
  ResultRow* next = list->rowWidget(1);
  ASSERT_TRUE(row && next);
  const int closed = row->height();
  const int gap = next->y() - (row->y() + closed);

  QTest::mouseClick(row->expandButton(), Qt::LeftButton);
  RowReveal& reveal = list->reveal();
  at(reveal, 0);
  EXPECT_EQ(row->height(), closed);
  EXPECT_TRUE(row->editLine()->isVisible());
  EXPECT_EQ(row->editLineOpacity(), 0.0);

  at(reveal, 100);
  const int growing = row->height();
  EXPECT_GT(growing, closed);
  EXPECT_LT(growing, closed + ResultRow::kLineHeight);
  EXPECT_GT(row->editLineOpacity(), 0.0);
  EXPECT_LT(row->editLineOpacity(), 1.0);
  EXPECT_EQ(next->y(), row->y() + growing + gap) << "the rows below make room as it grows";

  at(reveal, 200);
  EXPECT_EQ(row->height(), closed + ResultRow::kLineHeight);
  EXPECT_EQ(row->editLineOpacity(), 1.0);
  EXPECT_EQ(row->expandButton()->text(), QString::fromUtf8("▴"));

  // Closing: the line stays while it fades, then goes.
  QTest::mouseClick(row->expandButton(), Qt::LeftButton);
  EXPECT_EQ(row->expandButton()->text(), QString::fromUtf8("▾"));
  at(reveal, 100);
  EXPECT_TRUE(row->editLine()->isVisible());
  EXPECT_GT(row->editLineOpacity(), 0.0);
  EXPECT_LT(row->editLineOpacity(), 1.0);
  EXPECT_GT(row->height(), closed);
  at(reveal, 200);
  EXPECT_FALSE(row->editLine()->isVisible());
  EXPECT_EQ(row->height(), closed);
  EXPECT_EQ(next->y(), row->y() + closed + gap);
}

// The rectangle of `part` in the list's viewport.
QRect inViewport(ResultList* list, QWidget* part) {
  return QRect(part->mapTo(list->viewport(), QPoint(0, 0)), part->size());
}

// A row opened near the bottom of the list is scrolled up as it grows, so its edit line shows;
// a row with room below it leaves the list where it is.
TEST(RowReveal, AnOpeningRowScrollsIntoViewWithItsEditLine) {
  enum class Where { Last, AtTheBottomEdge, WithRoom };
  const struct {
    const char* name;
    Where where;
    bool scrolls;
  } cases[] = {
      {"the last row", Where::Last, true},
      {"the last row wholly in view", Where::AtTheBottomEdge, true},
      {"a row with room below it", Where::WithRoom, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResultsHarness h(std::vector<RowSpec>(30));
    ResultList* list = h.view->list();
    int64_t index = 1;
    if (c.where == Where::Last) {
      index = 29;
      list->scrollToRow(index);
    } else if (c.where == Where::AtTheBottomEdge) {
      for (const Row& row : h.core->rows())
        if (ResultRow* widget = list->rowWidget(row.index))
          if (inViewport(list, widget).bottom() < list->viewport()->height()) index = row.index;
    }
    ResultRow* row = list->rowWidget(index);
    ASSERT_TRUE(row);
    const int before = list->verticalScrollBar()->value();
    QTest::mouseClick(row->expandButton(), Qt::LeftButton);
    RowReveal& reveal = list->reveal();
    at(reveal, 100);
    row = list->rowWidget(index);
    ASSERT_TRUE(row);
    EXPECT_LE(inViewport(list, row).bottom(), list->viewport()->height()) << "follows the row as it grows";
    at(reveal, 200);
    row = list->rowWidget(index);
    ASSERT_TRUE(row);
    const QRect viewport = list->viewport()->rect();
    EXPECT_TRUE(viewport.contains(inViewport(list, row))) << "the whole row";
    EXPECT_TRUE(viewport.contains(inViewport(list, row->editLine()))) << "its edit line";
    EXPECT_EQ(list->verticalScrollBar()->value() != before, c.scrolls);
  }
}

}  // namespace
}  // namespace qvl::shell::test
