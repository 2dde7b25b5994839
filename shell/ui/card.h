#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

namespace qvl::shell {

// Grouped content on a rounded panel with a thin outline; the card adds no padding of its own.
class Card : public QWidget {
  Q_OBJECT
 public:
  explicit Card(std::optional<QColor> highlight = std::nullopt, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> highlight_;
};

}  // namespace qvl::shell
