/*
 * Shows the state of a run and lets the user start or cancel it. What is visible comes from the
 * core's snapshot: sync() runs once at construction and again on each snapshot or text change,
 * swapping the idle controls for the running ones. The button handlers touch no widgets
 * themselves; they call the core, whose signals lead back to sync(). The bar holds two fractions,
 * the one last set and the one drawn, and an animation carries the second to the first.
 */
#include "progress_block.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyleHints>
#include <QVariantAnimation>

#include "app_button.h"
#include "core/core.h"
#include "elided_label.h"
#include "plain_label.h"
#include "screen_texts.h"
#include "sessions.h"
#include "theme.h"

namespace qvl::shell {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent), motion_(new QVariantAnimation(this)) {
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  motion_->setDuration(400);
  motion_->setEasingCurve(QEasingCurve::OutCubic);
  connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shown_ = value.toDouble();
    update();
  });
}

void ProgressBar::setFraction(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  // sync() passes the fraction on every change of the snapshot or texts; without this check an
  // unchanged value would restart the easing each time.
  if (fraction == target_) return;
  target_ = fraction;
  motion_->stop();
  // Starts from what is drawn now, so a new target set in mid-motion causes no jump.
  motion_->setStartValue(shown_);
  motion_->setEndValue(target_);
  motion_->start();
}

// Uses the target, not the drawn fraction, so it is ahead of the painted fill during motion. At
// width 200, 0.25 gives 50, while 0.01 gives 2 and is raised to 8.
int ProgressBar::fillWidth() const { return std::max(8, static_cast<int>(width() * target_)); }

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath track;
  track.addRoundedRect(QRectF(rect()), 4, 4);
  painter.fillPath(track, QColor::fromRgbF(0.165f, 0.165f, 0.165f));
  QPainterPath fill;
  // The minimum of 8 is twice the corner radius, so even an empty bar shows a full round cap.
  fill.addRoundedRect(QRectF(0, 0, std::max(8.0, width() * shown_), height()), 4, 4);
  painter.fillPath(fill, theme::accent());
}

ProgressBlock::ProgressBlock(Core& core, QWidget* parent) : QWidget(parent), core_(core) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  running_ = new QWidget(this);
  auto* runningColumn = new QVBoxLayout(running_);
  runningColumn->setContentsMargins(0, 0, 0, 0);
  runningColumn->setSpacing(8);
  auto* timeRow = new QHBoxLayout;
  time_ = plainLabel({}, theme::font(13), theme::text(), running_);
  percent_ = plainLabel({}, theme::font(13, QFont::DemiBold), theme::text(), running_);
  timeRow->addWidget(time_);
  timeRow->addStretch(1);
  timeRow->addWidget(percent_);
  runningColumn->addLayout(timeRow);
  bar_ = new ProgressBar(running_);
  runningColumn->addWidget(bar_);
  step_ = new ElidedLabel(1, running_);
  step_->setFont(theme::font(12));
  step_->setColour(theme::textDim());
  runningColumn->addWidget(step_);
  column->addWidget(running_);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  readiness_ = plainLabel({}, theme::font(12), theme::textDim(), this);
  actions->addWidget(readiness_);
  actions->addStretch(1);
  const auto click = [this] { core_.player().click(); };
  cancel_ = new AppButton({}, false, false, click, this);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { core_.cancel(); });
  actions->addWidget(cancel_);
  start_ = new AppButton({}, true, false, click, this);
  // Its own shortcut object: a button's text replaces the button's shortcut with its mnemonic.
  // Active only while the button is shown and enabled.
  auto* startKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), start_);
  // Goes through the button's clicked signal, so the key asks the same question as the mouse.
  connect(startKey, &QShortcut::activated, start_, &QAbstractButton::animateClick);
  connect(start_, &QAbstractButton::clicked, this, [this] {
    const HandEditsAnswer answer = askBeforeReplacing(core_, Replacing::Run);
    // Keep abandons the start; of the other answers, only Replace passes true to start().
    if (answer == HandEditsAnswer::Keep) return;
    core_.start(answer == HandEditsAnswer::Replace);
    core_.refresh();
  });
  actions->addWidget(start_);
  column->addLayout(actions);
  start_->installEventFilter(this);
  cancel_->installEventFilter(this);

  connect(&core_, &Core::snapChanged, this, &ProgressBlock::sync);
  connect(&core_, &Core::textsChanged, this, &ProgressBlock::sync);
  // Comes last because it writes to the widgets created above, whose texts are still empty.
  sync();
}

bool ProgressBlock::eventFilter(QObject* watched, QEvent* event) {
  // Qt reports the second press of a double click as MouseButtonDblClick, so both types count.
  const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (!press) return false;
  const quint64 at = static_cast<QMouseEvent*>(event)->timestamp();
  if (watched == start_) {
    startPressed_ = at;
    return false;
  }
  // Cancel takes Synchronise's place as the run starts, so the second press of a double click
  // would stop the run it started: presses that belong to that double click are dropped.
  const auto interval = static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  // True swallows the press. With an interval of 400 and Synchronise pressed at 1000, a Cancel
  // press at 1250 is dropped and one at 1400 passes. A start from the keyboard records no press.
  // The order check keeps the unsigned subtraction from wrapping.
  return watched == cancel_ && startPressed_ && at >= *startPressed_ && at - *startPressed_ < interval;
}

void ProgressBlock::sync() {
  const Snapshot& snap = core_.snap();
  running_->setVisible(snap.busy);
  time_->setText(snap.timeText);
  percent_->setText(percentText(snap.progress));
  bar_->setFraction(snap.progress);
  step_->setText(snap.progressText);
  readiness_->setText(core_.t(readinessKey(snap.cameraCount, snap.recorderCount)));
  readiness_->setVisible(!snap.busy);
  cancel_->setText(core_.t(QStringLiteral("cancel")));
  cancel_->setVisible(snap.busy);
  start_->setText(core_.t(QStringLiteral("synchronise")));
  start_->setVisible(!snap.busy);
  start_->setEnabled(snap.canStart);
  // New words can need another width, so the layout is told to ask for the size hints again.
  cancel_->updateGeometry();
  start_->updateGeometry();
}

}  // namespace qvl::shell
