#pragma once

#include <QLabel>

namespace qvl::shell {

class Core;

// Stands in for a screen that is not built yet: its title, centred.
class PlaceholderScreen : public QLabel {
  Q_OBJECT
 public:
  PlaceholderScreen(Core& core, QString titleKey, QWidget* parent = nullptr);

 private:
  Core& core_;
  QString titleKey_;
};

}  // namespace qvl::shell
