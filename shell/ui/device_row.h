#pragma once

// One device on the Sources screen: switch it on or off, rename it, read its kind and files,
// remove it. Shows the device it was last given; sends commands only on the user's actions.

#include <QLineEdit>
#include <QWidget>

#include "core/wire_models.h"

class QCheckBox;
class QLabel;
class QGraphicsOpacityEffect;

namespace qvl::shell {

class AppButton;
class Core;
class ElidedLabel;

// The device's name on its badge: shortened with "…" while it is not being edited and does not
// fit, whole while the user edits it.
class BadgeField : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
  // The text drawn now.
  QString shownText() const;
  // The names on the other badges of the screen: a shortened name that would look like one of
  // them keeps in view what differs.
  void setShownWith(const QStringList& names);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int room() const;  // the width the text may take

  QStringList shownWith_;
};

class DeviceRow : public QWidget {
  Q_OBJECT
 public:
  DeviceRow(Core& core, QWidget* parent = nullptr);

  // `others`: the names of the other devices listed with this one.
  void setDevice(const DeviceInfo& device, bool busy, const QStringList& others);
  const DeviceInfo& device() const { return device_; }

  QCheckBox* enableBox() const { return enable_; }
  BadgeField* labelField() const { return label_; }
  QLabel* kindLabel() const { return kind_; }
  ElidedLabel* summaryLabel() const { return summary_; }
  AppButton* removeButton() const { return remove_; }
  double opacity() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void rename();
  void retranslate();
  void showLabel();
  void fitBadge();

  Core& core_;
  DeviceInfo device_;
  bool shown_ = false;  // a device has been given
  bool hover_ = false;
  QCheckBox* enable_;
  BadgeField* label_;
  QLabel* kind_;
  ElidedLabel* summary_;
  AppButton* remove_;
  QGraphicsOpacityEffect* fade_;
};

}  // namespace qvl::shell
