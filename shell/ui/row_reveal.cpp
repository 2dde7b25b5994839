/*
 * Animates rows between closed and open on one shared clock. select records a start and an end for
 * each row that must move and restarts the animation; its steps update progress_, from which
 * openness blends the two. The finish clears the moves, so that selected_ alone decides again.
 */
#include "row_reveal.h"

#include <set>

#include <QPointF>

namespace qvl::shell {

RowReveal::RowReveal(QObject* parent) : QObject(parent) {
  animation_.setDuration(kDuration);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setEasingCurve(easeOut());
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (moves_.empty()) return;
    progress_ = value.toDouble();
    emit changed(false);
  });
  connect(&animation_, &QAbstractAnimation::finished, this, [this] {
    moves_.clear();
    progress_ = 1;
    emit changed(true);
  });
}

QEasingCurve RowReveal::easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

double RowReveal::openness(int64_t index) const {
  const auto move = moves_.find(index);
  if (move == moves_.end()) return index == selected_ ? 1.0 : 0.0;
  const auto [from, to] = move->second;
  return from + (to - from) * progress_;
}

void RowReveal::select(int64_t index) {
  if (index == selected_) return;
  std::set<int64_t> rows;
  for (const auto& [row, move] : moves_) rows.insert(row);
  for (const int64_t row : {selected_, index})
    if (row >= 0) rows.insert(row);
  std::map<int64_t, std::pair<double, double>> moves;
  for (const int64_t row : rows) {
    // openness still reads the old moves_, selected_ and progress_, so each start is taken before
    // they are replaced below: a row caught at 0.4 while opening closes from 0.4 to 0.
    const double from = openness(row);
    const double to = row == index ? 1.0 : 0.0;
    if (from != to) moves[row] = {from, to};
  }
  animation_.stop();
  selected_ = index;
  moves_ = std::move(moves);
  progress_ = moves_.empty() ? 1 : 0;
  if (!moves_.empty()) animation_.start();
}

}  // namespace qvl::shell
