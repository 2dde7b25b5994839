#pragma once

// The Results screen's list: only the rows in view exist as widgets, kept by row index so a row
// that stays in view keeps its widget (and what is typed in it) across reloads; rows scrolled
// out give their widgets back for reuse.

#include <functional>
#include <map>
#include <vector>

#include <QAbstractScrollArea>

#include "core/wire_models.h"
#include "row_reveal.h"

namespace qvl::shell {

class Core;
class ResultRow;

class ResultList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 4;

  explicit ResultList(Core& core, QWidget* parent = nullptr);

  // The rows to list, in order, the expanded row's index (-1: none) and whether the run is done.
  void setRows(const std::vector<const Row*>& rows, int64_t selected, bool done);

  std::function<void(int64_t index)> onToggle;
  std::function<void(int64_t index)> onTouch;

  // The widget showing that row, when it is in view.
  ResultRow* rowWidget(int64_t index) const;
  int liveCount() const { return static_cast<int>(live_.size()); }
  int listedCount() const { return static_cast<int>(rows_.size()); }
  // Scrolls so that the listed row is in view.
  void scrollToRow(int64_t index);
  // How far rows are open while they open and close; its animation drives the list.
  RowReveal& reveal() { return reveal_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Scrolls as little as shows the listed row whole, or its top when it is taller than the view.
  void showWhole(int64_t index);
  void measure();
  // The heights of the rows that open or close, and the tops below them.
  void remeasureMoving();
  void stack();
  void place();
  ResultRow* take();

  Core& core_;
  std::vector<Row> rows_;
  std::vector<qsizetype> tellApart_;  // each listed row's first file-name character no other shares
  QStringList cameras_;               // the listed rows' cameras, each once
  std::vector<int> heights_;          // each listed row's height
  std::vector<int> tops_;             // each listed row's top; one more entry: the total height
  int64_t selected_ = -1;
  int64_t opening_ = -1;  // the row opened last, until it has finished opening
  bool done_ = false;
  std::map<int64_t, ResultRow*> live_;  // by row index
  std::vector<ResultRow*> spare_;
  RowReveal reveal_;
};

}  // namespace qvl::shell
