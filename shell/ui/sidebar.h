#pragma once

// The left column: product title and engine version, one button per screen, and a one-line
// summary of the engine's state at the bottom.

#include <QWidget>

class QLabel;
class QAbstractButton;

namespace qvl::shell {

class Core;
class UIState;
enum class Screen;

// The title text key of a screen.
QString screenTitleKey(Screen screen);

// The status line for the current snapshot.
QString sidebarStatusLine(const Core& core);

class Sidebar : public QWidget {
  Q_OBJECT
 public:
  Sidebar(Core& core, UIState& ui, QWidget* parent = nullptr);

  QAbstractButton* button(Screen screen) const;
  QLabel* statusLabel() const { return status_; }

 private:
  void retranslate();
  void showScreen();

  Core& core_;
  UIState& ui_;
  QLabel* status_;
  std::vector<std::pair<Screen, QAbstractButton*>> buttons_;
};

}  // namespace qvl::shell
