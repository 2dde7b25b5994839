// Thousands of rows: only the rows in view are widgets, and an expanded row keeps its widget
// across a reload.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "results_harness.h"
#include "ui/app_button.h"

namespace qvl::shell::test {
namespace {

std::vector<RowSpec> many(int count) {
  std::vector<RowSpec> rows;
  for (int i = 0; i < count; ++i) {
    RowSpec spec;
    spec.category = i % 5 == 0 ? "review" : "ok";
    if (i % 7 == 0) spec.candidates = {"0:01:00.000", "0:02:00.000"};
    rows.push_back(spec);
  }
  return rows;
}

int rowWidgetsShown(ResultsView& view) {
  int shown = 0;
  for (ResultRow* row : view.list()->findChildren<ResultRow*>())
    if (row->isVisible()) ++shown;
  return shown;
}

TEST(ResultsLarge, OnlyTheRowsInViewExist) {
  const auto rows = many(2000);
  ResultsHarness h(rows);
  ResultList* list = h.view->list();
  EXPECT_EQ(list->listedCount(), 2000);
  const int fit =
      list->viewport()->height() /
          (ResultRow::heightFor(*h.core, Row{}, false, true, list->viewport()->width()) + ResultList::kSpacing) +
      2;
  EXPECT_LE(list->liveCount(), fit);
  EXPECT_LE(static_cast<int>(list->findChildren<ResultRow*>().size()), fit + 8) << "widgets in view plus a few spare";
  EXPECT_EQ(rowWidgetsShown(*h.view), list->liveCount());

  // Scrolled to the end, the last rows are the ones built.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  EXPECT_TRUE(list->rowWidget(1999));
  EXPECT_FALSE(list->rowWidget(0));
  settle();  // widgets beyond the spare ones are deleted later
  EXPECT_LE(static_cast<int>(list->findChildren<ResultRow*>().size()), fit + 8);
}

TEST(ResultsLarge, AnExpandedRowKeepsItsWidgetAcrossAReload) {
  const auto rows = many(2000);
  ResultsHarness h(rows);
  ResultList* list = h.view->list();
  list->scrollToRow(700);
  ResultRow* row = list->rowWidget(700);
  ASSERT_TRUE(row);
  QTest::mouseClick(row->expandButton(), Qt::LeftButton);
  row->exactField()->setText("0:05:00");                    // typed, not yet committed
  h.engine->raise({{QVL_EVENT_ROW_CHANGED, true, "", 3}});  // another row changed: the rows are read again
  h.engine->settle();
  settle();
  EXPECT_EQ(list->rowWidget(700), row);
  EXPECT_TRUE(row->editLine()->isVisible());
  EXPECT_EQ(row->exactField()->text(), "0:05:00");
  EXPECT_EQ(h.view->selected(), 700);
}

}  // namespace
}  // namespace qvl::shell::test
