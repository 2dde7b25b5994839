/*
 * Builds labels that show markup characters literally, and colours widgets through their palette.
 */
#include "plain_label.h"

namespace qvl::shell {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setTextColour(label, colour);
  return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, colour);
  // Labels draw with WindowText and text fields with Text, so both get the colour.
  p.setColor(QPalette::Text, colour);
  widget->setPalette(p);
}

}  // namespace qvl::shell
