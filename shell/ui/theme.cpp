/*
 * Supplies the colours and fonts that the widgets read directly, and a Qt palette assembled from
 * the same colours. The colour functions return references to statics that last for the rest of
 * the program, so callers may keep them. The font functions start from the application or system
 * font, so they need the application object to exist first.
 */
#include "theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace qvl::shell::theme {

// Function-local statics: built once on first use, safely across threads.
const QColor& bg() {
  static const QColor c(28, 28, 30);
  return c;
}
const QColor& panel() {
  static const QColor c(44, 44, 46);
  return c;
}
const QColor& panelHover() {
  static const QColor c(50, 50, 53);
  return c;
}
const QColor& sidebar() {
  static const QColor c(36, 36, 38);
  return c;
}
const QColor& border() {
  static const QColor c(58, 58, 60);
  return c;
}
const QColor& borderSoft() {
  static const QColor c(47, 47, 49);
  return c;
}
const QColor& text() {
  static const QColor c(245, 245, 247);
  return c;
}
const QColor& textDim() {
  static const QColor c(152, 152, 157);
  return c;
}
const QColor& accent() {
  static const QColor c(10, 132, 255);
  return c;
}
const QColor& ok() {
  static const QColor c(48, 209, 88);
  return c;
}
const QColor& error() {
  static const QColor c(255, 69, 58);
  return c;
}
const QColor& warn() {
  static const QColor c(255, 159, 10);
  return c;
}

QFont font(int pixels, QFont::Weight weight) {
  // A copy is changed here, so the application's own font stays as it is.
  QFont f = QGuiApplication::font();
  f.setPixelSize(pixels);
  f.setWeight(weight);
  return f;
}

QFont monoFont(int pixels) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(pixels);
  return f;
}

const QFont& mono() {
  // Built on the first call and then kept; a later change of the system's fixed font does not
  // reach it.
  static const QFont f = monoFont(12);
  return f;
}

QPalette palette() {
  QPalette p;
  p.setColor(QPalette::Window, bg());
  p.setColor(QPalette::WindowText, text());
  p.setColor(QPalette::Base, panel());
  p.setColor(QPalette::AlternateBase, panelHover());
  p.setColor(QPalette::Text, text());
  p.setColor(QPalette::Button, panel());
  p.setColor(QPalette::ButtonText, text());
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, accent());
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, accent());
  p.setColor(QPalette::ToolTipBase, panel());
  p.setColor(QPalette::ToolTipText, text());
  p.setColor(QPalette::PlaceholderText, textDim());
  p.setColor(QPalette::Mid, border());
  p.setColor(QPalette::Dark, bg());
  p.setColor(QPalette::Light, panelHover());
  // The calls above set a role for all colour groups, disabled included, so these overrides must
  // come after them or they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, textDim());
  return p;
}

}  // namespace qvl::shell::theme
