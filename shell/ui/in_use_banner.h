#pragma once

// The strip above the current screen while another Quorvel has the data folder: this window then
// keeps no autosave, and says so for as long as it is open.

#include <QFrame>

class QLabel;

namespace qvl::shell {

class Core;

class InUseBanner : public QFrame {
  Q_OBJECT
 public:
  explicit InUseBanner(Core& core, QWidget* parent = nullptr);

  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void retranslate();

  Core& core_;
  QLabel* label_;
};

}  // namespace qvl::shell
