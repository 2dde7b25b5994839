/*
 * Draws the button by hand and animates its press. A press or release starts an animation from the
 * current press amount; each step stores the new amount and asks for a repaint, and painting turns
 * the amount into a scale and a fill colour. The background is drawn first and the label goes
 * through a virtual method, which the menu variant replaces to add its arrow. The size hints and
 * the painting share the same padding and arrow constants, so they must change together.
 */
#include "app_button.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "theme.h"

namespace qvl::shell {
namespace {

constexpr int kPadX = 14;
constexpr int kPadY = 7;
constexpr qreal kRadius = 7;

}  // namespace

AppButton::AppButton(const QString& text, bool primary, bool ghost, std::function<void()> click, QWidget* parent)
    : QAbstractButton(parent), primary_(primary), ghost_(ghost), press_(new QVariantAnimation(this)) {
  setText(text);
  setFont(theme::font(13, primary ? QFont::DemiBold : QFont::Normal));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // never squeezed below its label
  // An empty function is not connected, since calling it on a press would throw.
  if (click) connect(this, &QAbstractButton::pressed, this, [click = std::move(click)] { click(); });
  // The fill and the scale follow a press and a release with an ease-out of 0.12 s.
  press_->setDuration(120);
  press_->setEasingCurve(QEasingCurve::OutCubic);
  connect(press_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    pressAmount_ = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { animatePress(1); });
  connect(this, &QAbstractButton::released, this, [this] { animatePress(0); });
}

// Starts from the amount reached so far, so a release that comes at 0.6 runs from 0.6 back to 0
// without a jump.
void AppButton::animatePress(double to) {
  press_->stop();
  press_->setStartValue(pressAmount_);
  press_->setEndValue(to);
  press_->start();
}

// A label 50 wide and 16 high gives a button of 78 by 30.
QSize AppButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

// Must use the same font and padding as the constructor and sizeHint, or space reserved beforehand
// will not match the button. The ghost look does not matter, as it changes neither; a menu
// button's arrow is not counted.
int AppButton::widthFor(const QString& text, bool primary) {
  return QFontMetrics(theme::font(13, primary ? QFont::DemiBold : QFont::Normal)).horizontalAdvance(text) + 2 * kPadX;
}

void AppButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Between a press and its end the animation leads; otherwise the down state as it is.
  const double p = press_->state() == QAbstractAnimation::Running ? pressAmount_ : (isDown() ? 1.0 : 0.0);
  painter.setOpacity(isEnabled() ? 1.0 : 0.45);
  // Shrinks towards 97 % about the centre as it is pressed.
  const QPointF centre = QRectF(rect()).center();
  const double scale = 1.0 - 0.03 * p;
  // Moving the centre to the origin and back makes the scaling work about the centre rather than
  // the top left corner. Fully pressed, a button 100 wide is drawn 97 wide, with 1.5 free on each
  // side.
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.translate(-centre);

  const auto mix = [p](const QColor& from, const QColor& to) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * p),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * p),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * p),
                            static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * p));
  };
  QColor fill;
  // Ghost is tested before primary, so a button with both flags gets the ghost fill but keeps the
  // white, heavier label.
  if (ghost_) {
    // The same colour at zero alpha, so that only the opacity changes during the fade and no other
    // tint shows halfway.
    QColor clear = theme::panelHover();
    clear.setAlpha(0);
    fill = mix(clear, theme::panelHover());
  } else if (primary_) {
    QColor light = theme::accent();
    light.setAlphaF(0.8f);
    fill = mix(theme::accent(), light);
  } else {
    fill = mix(QColor::fromRgbF(0.21f, 0.21f, 0.21f), QColor::fromRgbF(0.26f, 0.26f, 0.26f));
  }
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  painter.fillPath(shape, fill);
  // The painter still carries the scale and opacity set above, so the label shrinks and dims with
  // the background.
  paintLabel(painter);
}

void AppButton::paintLabel(QPainter& painter) {
  painter.setPen(primary_ ? QColor(Qt::white) : theme::text());
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// The font weight changes the label's width, so the layout must ask for the size again; the
// repaint is needed as well, because a new fill may come without a new size.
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

// The base starts with an empty text, so the caller sets one later. The menu is only pointed to,
// not owned, and must stay valid while the button can be clicked; it opens with its corner at the
// button's lower left.
MenuButton::MenuButton(QMenu* menu, std::function<void()> click, QWidget* parent)
    : AppButton({}, false, false, std::move(click), parent), menu_(menu) {
  connect(this, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
}

QSize MenuButton::sizeHint() const { return AppButton::sizeHint() + QSize(2 * kArrow, 0); }

void MenuButton::paintLabel(QPainter& painter) {
  const QRect label = rect().adjusted(0, 0, -2 * kArrow, 0);
  painter.setPen(theme::text());
  painter.setFont(font());
  painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, text());
  // A small filled down arrow, right of the text.
  const QFontMetrics metrics(font());
  // The text is centred in the part left of the arrow's 16, so it ends at half the sum of both
  // widths. With a 50 wide text in a 94 wide button that is (78 + 50) / 2 = 64, which puts the
  // arrow's middle at 72 and its sides at 68 and 76.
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
