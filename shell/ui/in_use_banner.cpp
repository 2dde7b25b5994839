/*
 * Shows one translated warning that wraps to the width and follows the core's language; the
 * background and bottom line are painted by hand.
 */
#include "in_use_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/core.h"
#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {

InUseBanner::InUseBanner(Core& core, QWidget* parent) : QFrame(parent), core_(core) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(16, 8, 16, 9);  // the bottom line takes one more
  label_ = plainLabel(QString(), theme::font(13, QFont::Medium), theme::warn(), this);
  label_->setWordWrap(true);
  line->addWidget(label_, 1);
  connect(&core_, &Core::textsChanged, this, &InUseBanner::retranslate);
  retranslate();
}

QString InUseBanner::text() const { return label_->text(); }

void InUseBanner::retranslate() { label_->setText(core_.t(QStringLiteral("already_open"))); }

// The frame's own painting is not called. The panel colour goes first, then the border over the
// last pixel row, at height() - 1, which the larger bottom margin keeps clear of the text.
void InUseBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::panel());
  painter.fillRect(QRect(0, height() - 1, width(), 1), theme::border());
}

}  // namespace qvl::shell
