#pragma once

// How far each row of the result list is open while rows open and close: every row that changes
// moves from where it is to where it goes along one ease-out curve of 0.2 s. The animation is
// the clock: the list redraws on each step, and tests step it by hand instead of waiting.

#include <cstdint>
#include <map>

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace qvl::shell {

class RowReveal : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDuration = 200;  // milliseconds

  explicit RowReveal(QObject* parent = nullptr);

  // The expanded row becomes `index` (-1: none): the one open closes and the new one opens, each
  // from where it is now, so a row pressed again mid-way turns back.
  void select(int64_t index);
  // 0 closed … 1 open.
  double openness(int64_t index) const;
  bool moving(int64_t index) const { return moves_.count(index) > 0; }
  // The rows moving now.
  const std::map<int64_t, std::pair<double, double>>& moves() const { return moves_; }

  QVariantAnimation& animation() { return animation_; }
  // The curve: slow at the end, as the desktop's ease-out (cubic Bézier 0, 0, 0.58, 1).
  static QEasingCurve easeOut();

 signals:
  // Openness changed; `finished` once every row has arrived.
  void changed(bool finished);

 private:
  int64_t selected_ = -1;
  std::map<int64_t, std::pair<double, double>> moves_;  // row: from, to
  double progress_ = 1;                                 // along the curve, 0 … 1
  QVariantAnimation animation_;
};

}  // namespace qvl::shell
