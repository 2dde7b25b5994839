#include "app_button.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "theme.h"

namespace qvl::shell {
namespace {

constexpr int kPadX = 14;
constexpr int kPadY = 7;
constexpr qreal kRadius = 7;

}  // namespace

AppButton::AppButton(const QString& text, bool primary, bool ghost, std::function<void()> click, QWidget* parent)
    : QAbstractButton(parent), primary_(primary), ghost_(ghost) {
  setText(text);
  setFont(theme::font(13, primary ? QFont::DemiBold : QFont::Normal));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // never squeezed below its label
  if (click) connect(this, &QAbstractButton::pressed, this, [click = std::move(click)] { click(); });
  connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

QSize AppButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

int AppButton::widthFor(const QString& text, bool primary) {
  return QFontMetrics(theme::font(13, primary ? QFont::DemiBold : QFont::Normal)).horizontalAdvance(text) + 2 * kPadX;
}

void AppButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool pressed = isDown();
  painter.setOpacity(isEnabled() ? 1.0 : 0.45);
  if (pressed) {
    // Shrink to 97 % about the centre while held.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(0.97, 0.97);
    painter.translate(-centre);
  }

  QColor fill;
  if (ghost_) fill = pressed ? theme::panelHover() : QColor(Qt::transparent);
  else if (primary_) fill = QColor(theme::accent().red(), theme::accent().green(), theme::accent().blue(), pressed ? 204 : 255);
  else fill = QColor::fromRgbF(pressed ? 0.26f : 0.21f, pressed ? 0.26f : 0.21f, pressed ? 0.26f : 0.21f);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  painter.fillPath(shape, fill);
  paintLabel(painter);
}

void AppButton::paintLabel(QPainter& painter) {
  painter.setPen(primary_ ? QColor(Qt::white) : theme::text());
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void AppButton::setLook(bool primary, bool ghost) {
  if (primary == primary_ && ghost == ghost_) return;
  primary_ = primary;
  ghost_ = ghost;
  setFont(theme::font(13, primary ? QFont::DemiBold : QFont::Normal));
  updateGeometry();
  update();
}

namespace {

constexpr int kArrow = 8;  // the down arrow's width, after a gap of the same size

}  // namespace

MenuButton::MenuButton(QMenu* menu, std::function<void()> click, QWidget* parent)
    : AppButton({}, false, false, std::move(click), parent), menu_(menu) {
  connect(this, &QAbstractButton::clicked, this, [this] {
    menu_->popup(mapToGlobal(QPoint(0, height())));
  });
}

QSize MenuButton::sizeHint() const { return AppButton::sizeHint() + QSize(2 * kArrow, 0); }

void MenuButton::paintLabel(QPainter& painter) {
  const QRect label = rect().adjusted(0, 0, -2 * kArrow, 0);
  painter.setPen(theme::text());
  painter.setFont(font());
  painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, text());
  // A small filled down arrow, right of the text.
  const QFontMetrics metrics(font());
  const qreal x = (label.width() + metrics.horizontalAdvance(text())) / 2.0 + kArrow;
  const qreal y = height() / 2.0;
  QPainterPath arrow;
  arrow.moveTo(x - kArrow / 2.0, y - 2);
  arrow.lineTo(x + kArrow / 2.0, y - 2);
  arrow.lineTo(x, y + 3);
  arrow.closeSubpath();
  painter.fillPath(arrow, theme::textDim());
}

}  // namespace qvl::shell
