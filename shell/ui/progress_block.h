#pragma once

// The bottom of the Sources screen: before a run, whether the devices suffice and the Synchronise
// button (also Ctrl+Return); during a run, the time line, the percentage, the bar, the current
// step and the Cancel button.

#include <optional>

#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace qvl::shell {

class AppButton;
class Core;
class ElidedLabel;

// The run's bar: a dim track and an accent fill at least 8 wide, moving with an ease-out.
class ProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);
  void setFraction(double fraction);
  double shownFraction() const { return shown_; }
  // The fill's width at the fraction it is moving to.
  int fillWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double target_ = 0.0;
  double shown_ = 0.0;
  QVariantAnimation* motion_;
};

class ProgressBlock : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressBlock(Core& core, QWidget* parent = nullptr);

  QLabel* timeLabel() const { return time_; }
  QLabel* percentLabel() const { return percent_; }
  ProgressBar* bar() const { return bar_; }
  ElidedLabel* stepLabel() const { return step_; }
  QLabel* readinessLabel() const { return readiness_; }
  AppButton* startButton() const { return start_; }
  AppButton* cancelButton() const { return cancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();

  Core& core_;
  std::optional<quint64> startPressed_;  // the time of the last press on Synchronise
  QWidget* running_;
  QLabel* time_;
  QLabel* percent_;
  ProgressBar* bar_;
  ElidedLabel* step_;
  QLabel* readiness_;
  AppButton* start_;
  AppButton* cancel_;
};

}  // namespace qvl::shell
