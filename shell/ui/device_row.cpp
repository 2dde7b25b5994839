#include "device_row.h"

#include <algorithm>

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "app_button.h"
#include "core/core.h"
#include "elided_label.h"
#include "name_elision.h"
#include "plain_label.h"
#include "screen_texts.h"
#include "theme.h"

namespace qvl::shell {
namespace {

constexpr int kHeight = 60;
constexpr int kBadgeMin = 48;
constexpr int kBadgeMax = 180;
constexpr int kBadgePadding = 20;  // the field's own margins and some room on each side

bool isCamera(const DeviceInfo& device) { return device.kind == QLatin1String("camera"); }

}  // namespace

int BadgeField::room() const {
  const QMargins margins = textMargins() + contentsMargins();
  return std::max(0, width() - margins.left() - margins.right() - 4);  // the field's own side room
}

QString BadgeField::shownText() const {
  if (hasFocus() || isModified()) return text();
  // A shortened badge is as wide as any: the others' names are shortened to the same room.
  return elideApart(QStringList(text()) + shownWith_, room(), font())[0];
}

void BadgeField::setShownWith(const QStringList& names) {
  if (names == shownWith_) return;
  shownWith_ = names;
  update();
}

void BadgeField::paintEvent(QPaintEvent* event) {
  const QString shown = shownText();
  if (shown == text()) return QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

DeviceRow::DeviceRow(Core& core, QWidget* parent) : QWidget(parent), core_(core) {
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(14);

  enable_ = new QCheckBox(this);
  // clicked, not toggled: only the user's change is sent; the state shown is the device's.
  connect(enable_, &QCheckBox::clicked, this, [this](bool on) {
    core_.setDeviceEnabled(device_.index, on);
    core_.refresh();
    enable_->setChecked(device_.enabled);
  });
  row->addWidget(enable_);

  label_ = new BadgeField(this);
  label_->setFrame(false);
  label_->setAlignment(Qt::AlignCenter);
  label_->setFont(theme::font(14, QFont::Bold));
  label_->setFixedSize(kBadgeMin, 30);
  label_->setAcceptDrops(false);  // a drop of folders belongs to the device area
  QPalette clear = label_->palette();
  clear.setColor(QPalette::All, QPalette::Base, Qt::transparent);  // the row paints the badge behind
  label_->setPalette(clear);
  connect(label_, &QLineEdit::returnPressed, this, &DeviceRow::rename);
  connect(label_, &QLineEdit::textChanged, this, &DeviceRow::fitBadge);
  row->addWidget(label_);

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->setContentsMargins(0, 0, 0, 0);
  kind_ = plainLabel({}, theme::font(13), theme::text(), this);
  summary_ = new ElidedLabel(1, this);
  summary_->setFont(theme::font(11));
  summary_->setColour(theme::textDim());
  column->addStretch(1);
  column->addWidget(kind_);
  column->addWidget(summary_);
  column->addStretch(1);
  row->addLayout(column, 1);

  remove_ = new AppButton(
      QStringLiteral("\u2715"), false, true, [this] { core_.player().click(); }, this);
  connect(remove_, &QAbstractButton::clicked, this, [this] {
    core_.removeDevice(device_.index);
    core_.refresh();
  });
  row->addWidget(remove_);

  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setOpacity(1.0);
  setGraphicsEffect(fade_);
  connect(&core_, &Core::textsChanged, this, &DeviceRow::retranslate);
}

void DeviceRow::setDevice(const DeviceInfo& device, bool busy, const QStringList& others) {
  const bool labelChanged = !shown_ || device.label != device_.label;
  device_ = device;
  shown_ = true;
  if (labelChanged) showLabel();
  label_->setShownWith(others);
  enable_->setChecked(device_.enabled);
  enable_->setEnabled(!busy);
  label_->setEnabled(!busy);
  remove_->setEnabled(!busy);
  QPalette p = label_->palette();
  const QColor ink = QColor::fromRgbF(0.05f, 0.05f, 0.05f);
  p.setColor(QPalette::Text, ink);
  p.setColor(QPalette::Disabled, QPalette::Text, ink);
  label_->setPalette(p);
  summary_->setText(device_.summary);
  fade_->setOpacity(device_.enabled ? 1.0 : 0.5);
  retranslate();
}

double DeviceRow::opacity() const { return fade_->opacity(); }

QSize DeviceRow::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

void DeviceRow::retranslate() {
  kind_->setText(core_.t(isCamera(device_) ? QStringLiteral("camera") : QStringLiteral("recorder")));
}

void DeviceRow::rename() {
  core_.renameDevice(device_.index, label_->text());
  core_.refresh();
  // The refresh gave this row its device again: the new name when it was taken, else the old.
  showLabel();
  // Return ends the edit: the badge shows the name as it does unfocused, shortened to fit.
  label_->clearFocus();
}

void DeviceRow::showLabel() {
  label_->setText(device_.label);
  label_->setCursorPosition(0);  // a name longer than the badge shows its beginning
  label_->setToolTip(plainTooltip(device_.label));
}

void DeviceRow::fitBadge() {
  // The badge grows with the name, from the width of "V1" up to a bound the row can spare.
  const int text = label_->fontMetrics().horizontalAdvance(label_->text());
  label_->setFixedWidth(std::clamp(text + kBadgePadding, kBadgeMin, kBadgeMax));
  update();  // the row paints the badge behind the field
}

void DeviceRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(shape, hover_ ? theme::panelHover() : theme::panel());
  painter.setPen(QPen(theme::borderSoft(), 1));
  painter.drawPath(shape);

  // The label field's badge: a rounded rectangle behind the borderless field.
  const QRectF badge = QRectF(label_->geometry());
  QPainterPath pill;
  pill.addRoundedRect(badge, 8, 8);
  painter.fillPath(pill, isCamera(device_) ? theme::accent() : theme::ok());
}

void DeviceRow::enterEvent(QEnterEvent*) {
  hover_ = true;
  update();
}

void DeviceRow::leaveEvent(QEvent*) {
  hover_ = false;
  update();
}

}  // namespace qvl::shell
