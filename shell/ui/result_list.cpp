#include "result_list.h"

#include <set>

#include <QScrollBar>

#include "core/core.h"
#include "name_elision.h"
#include "result_row.h"

namespace qvl::shell {
namespace {

constexpr size_t kMaxSpare = 8;

}  // namespace

ResultList::ResultList(Core& core, QWidget* parent) : QAbstractScrollArea(parent), core_(core) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(24);
  viewport()->setAutoFillBackground(false);
  // The note of the candidate that plays widens it, which can move the strip to its own line.
  connect(&core_, &Core::playingChanged, this, [this] {
    measure();
    place();
  });
  connect(&reveal_, &RowReveal::changed, this, [this](bool finished) {
    if (finished) {
      measure();
    } else {
      remeasureMoving();
    }
    place();
    // The row being opened stays whole in view as it grows, down to its edit line.
    if (opening_ >= 0) showWhole(opening_);
    if (finished) opening_ = -1;
  });
}

void ResultList::setRows(const std::vector<const Row*>& rows, int64_t selected, bool done) {
  rows_.clear();
  rows_.reserve(rows.size());
  QStringList names;
  cameras_.clear();
  for (const Row* row : rows) {
    rows_.push_back(*row);
    names << row->fileName;
    if (!cameras_.contains(row->camera)) cameras_ << row->camera;
  }
  tellApart_ = tellApartPoints(names);
  if (selected != selected_) opening_ = selected;
  selected_ = selected;
  done_ = done;
  reveal_.select(selected);
  measure();
  place();
  if (opening_ >= 0 && !reveal_.moving(opening_)) {
    showWhole(opening_);
    opening_ = -1;
  }
}

ResultRow* ResultList::rowWidget(int64_t index) const {
  const auto it = live_.find(index);
  return it == live_.end() ? nullptr : it->second;
}

void ResultList::scrollToRow(int64_t index) {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].index == index) {
      verticalScrollBar()->setValue(tops_[i]);
      return;
    }
}

void ResultList::showWhole(int64_t index) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].index != index) continue;
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    value = std::max(value, tops_[i] + heights_[i] - viewport()->height());
    value = std::min(value, tops_[i]);  // a row taller than the view shows its top
    bar->setValue(value);
    return;
  }
}

void ResultList::measure() {
  heights_.resize(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i)
    heights_[i] = ResultRow::heightAt(core_, rows_[i], done_, viewport()->width(), reveal_.openness(rows_[i].index));
  stack();
}

void ResultList::remeasureMoving() {
  // Only the moving rows change height: the others need not be measured on every step.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (reveal_.moving(rows_[i].index))
      heights_[i] = ResultRow::heightAt(core_, rows_[i], done_, viewport()->width(), reveal_.openness(rows_[i].index));
  stack();
}

void ResultList::stack() {
  tops_.assign(rows_.size() + 1, 0);
  int y = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    tops_[i] = y;
    y += heights_[i] + kSpacing;
  }
  tops_[rows_.size()] = rows_.empty() ? 0 : y - kSpacing;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setRange(0, std::max(0, tops_.back() - viewport()->height()));
}

ResultRow* ResultList::take() {
  if (!spare_.empty()) {
    ResultRow* row = spare_.back();
    spare_.pop_back();
    return row;
  }
  auto* row = new ResultRow(core_, viewport());
  return row;
}

void ResultList::place() {
  const int top = verticalScrollBar()->value();
  const int bottom = top + viewport()->height();
  // The listed rows in view: from the last one starting at or above the top edge.
  const auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, top) - tops_.begin();
  const size_t begin = first > 0 ? static_cast<size_t>(first - 1) : 0;
  size_t end = begin;
  while (end < rows_.size() && tops_[end] < bottom) ++end;

  // Widgets of rows that left the view go back first, so the rows coming in can reuse them.
  // Nothing is deleted at once: the row that caused this may be running its own click handler.
  std::set<int64_t> inView;
  for (size_t i = begin; i < end; ++i) inView.insert(rows_[i].index);
  for (auto it = live_.begin(); it != live_.end();) {
    if (inView.count(it->first)) {
      ++it;
      continue;
    }
    ResultRow* widget = it->second;
    widget->hide();
    widget->unbind();
    if (spare_.size() < kMaxSpare)
      spare_.push_back(widget);
    else
      widget->deleteLater();
    it = live_.erase(it);
  }

  for (size_t i = begin; i < end; ++i) {
    const Row& row = rows_[i];
    ResultRow*& widget = live_[row.index];
    if (!widget) widget = take();
    const bool open = row.index == selected_;
    const int64_t index = row.index;
    widget->toggle = [this, index] {
      if (onToggle) onToggle(index);
    };
    widget->touch = [this, index] {
      if (onTouch) onTouch(index);
    };
    widget->setFileTellsApart(tellApart_[i]);
    widget->setCamerasShownWith(cameras_);
    widget->bind(row, open, done_, reveal_.openness(index));
    widget->setGeometry(0, tops_[i] - top, viewport()->width(),
                        tops_[i + 1] - tops_[i] - (i + 1 < rows_.size() ? kSpacing : 0));
    widget->show();
  }
}

void ResultList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  measure();
  place();
}

void ResultList::scrollContentsBy(int, int) { place(); }

}  // namespace qvl::shell
