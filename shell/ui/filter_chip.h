#pragma once

// A filter chip of the Results screen: its label in the chip's colour on a dark rounded face,
// brighter with an outline while chosen. No click sound.

#include <QAbstractButton>

namespace qvl::shell {

class FilterChip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FilterChip(QWidget* parent = nullptr);
  void setLook(const QString& key, const QString& label, const QColor& colour, bool chosen);
  const QString& key() const { return key_; }
  bool chosen() const { return chosen_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString key_;
  QColor colour_;
  bool chosen_ = false;
};

}  // namespace qvl::shell
