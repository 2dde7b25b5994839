#pragma once

// The shell's fixed dark palette, its fonts, and the Qt palette built from them for the Fusion
// style, so Qt's own controls match. Sizes are device-independent pixels.

#include <QColor>
#include <QFont>
#include <QPalette>

namespace qvl::shell::theme {

const QColor& bg();
const QColor& panel();
const QColor& panelHover();
const QColor& sidebar();
const QColor& border();
const QColor& borderSoft();
const QColor& text();
const QColor& textDim();
const QColor& accent();
const QColor& ok();
const QColor& error();
const QColor& warn();

// The system font at a pixel size and weight; monospaced when asked.
QFont font(int pixels, QFont::Weight weight = QFont::Normal);
QFont monoFont(int pixels);
// The monospaced font at 12, for result rows and the About card.
const QFont& mono();

QPalette palette();

}  // namespace qvl::shell::theme
