#include "log_strip.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/core.h"
#include "screen_texts.h"
#include "theme.h"

namespace qvl::shell {

LogStrip::LogStrip(Core& core, QWidget* parent) : QScrollArea(parent), core_(core) {
  setFixedHeight(84);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Black at 25 % over the window background.
  const QColor band =
      QColor::fromRgbF(theme::bg().redF() * 0.75f, theme::bg().greenF() * 0.75f, theme::bg().blueF() * 0.75f);
  QPalette p = palette();
  p.setColor(QPalette::Window, band);
  setPalette(p);
  viewport()->setAutoFillBackground(true);
  viewport()->setPalette(p);

  auto* content = new QWidget;
  content->setPalette(p);
  lines_ = new QVBoxLayout(content);
  lines_->setContentsMargins(12, 6, 12, 6);
  lines_->setSpacing(1);
  lines_->addStretch(1);
  setWidget(content);

  // The strip stays at its newest line through every later layout (a wrapped line settles its
  // height after the first one), until the user scrolls away from it.
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    if (followNewest_) verticalScrollBar()->setValue(max);
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { followNewest_ = value >= verticalScrollBar()->maximum(); });
  connect(&core_, &Core::logChanged, this, &LogStrip::sync);
  sync();
}

QLabel* LogStrip::lineLabel(uint64_t id) const {
  const auto it = labels_.find(id);
  return it == labels_.end() ? nullptr : it->second;
}

void LogStrip::sync() {
  const auto& log = core_.log();
  const uint64_t oldest = log.empty() ? UINT64_MAX : log.front().id;
  while (!labels_.empty() && labels_.begin()->first < oldest) {
    delete labels_.begin()->second;
    labels_.erase(labels_.begin());
  }
  bool added = false;
  for (const LogLine& line : log) {
    if (labels_.count(line.id)) continue;
    auto* label = new QLabel(line.text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme::monoFont(11));
    // A long line wraps; one that cannot (a long path) is whole in its tooltip.
    label->setWordWrap(true);
    label->setMinimumWidth(1);  // an unbreakable word must not widen the whole strip
    label->setToolTip(plainTooltip(line.text));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, line.ok ? theme::textDim() : theme::error());
    label->setPalette(p);
    lines_->insertWidget(lines_->count() - 1, label);  // above the closing stretch
    labels_[line.id] = label;
    added = true;
  }
  if (!added) return;
  followNewest_ = true;
  widget()->adjustSize();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace qvl::shell
