/*
 * Draws a button entirely by itself from the look last given to it; setLook stores that look, then
 * asks for both a new layout and a repaint.
 */
#include "filter_chip.h"

#include <QPainter>
#include <QPainterPath>

#include "theme.h"

namespace qvl::shell {

FilterChip::FilterChip(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

void FilterChip::setLook(const QString& key, const QString& label, const QColor& colour, bool chosen) {
  key_ = key;
  colour_ = colour;
  chosen_ = chosen;
  setFont(theme::font(13, chosen ? QFont::DemiBold : QFont::Normal));
  setText(label);
  // The chosen chip's heavier font can change the text's width, so the layout has to ask for the
  // size again.
  updateGeometry();
  update();
}

QSize FilterChip::sizeHint() const {
  const QFontMetrics metrics(font());
  // Leaves 14 pixels at each side and 7 above and below: a text 40 wide gives a chip 68 wide.
  return {metrics.horizontalAdvance(text()) + 28, metrics.height() + 14};
}

void FilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The inset of half a pixel centres the one-pixel outline on whole pixels, so it stays sharp and
  // inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  const float grey = chosen_ ? 0.25f : 0.19f;
  painter.fillPath(shape, QColor::fromRgbF(grey, grey, grey));
  if (chosen_) {
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 1));
    painter.drawPath(shape);
  }
  painter.setPen(colour_);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace qvl::shell
