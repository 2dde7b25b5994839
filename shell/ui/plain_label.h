#pragma once

// Labels for the screens: plain text always (file names and engine messages are shown as they
// are, never read as markup), in a theme font and colour.

#include <QColor>
#include <QFont>
#include <QLabel>

namespace qvl::shell {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
void setTextColour(QWidget* widget, const QColor& colour);

}  // namespace qvl::shell
