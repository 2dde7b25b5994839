/*
 * Paints a rounded panel behind its child widgets, outlined in the colour given at construction or
 * in the soft border colour when there is none.
 */
#include "card.h"

#include <QPainter>
#include <QPainterPath>

#include "theme.h"

namespace qvl::shell {

Card::Card(std::optional<QColor> highlight, QWidget* parent) : QWidget(parent), highlight_(std::move(highlight)) {}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The half pixel inset keeps the 1 wide outline wholly inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(shape, theme::panel());
  painter.setPen(QPen(highlight_.value_or(theme::borderSoft()), 1));
  painter.drawPath(shape);
}

}  // namespace qvl::shell
