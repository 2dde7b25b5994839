#pragma once

// The one window: sidebar, divider, the current screen over the log strip, and the File and
// Help menus. It switches to Results when a run ends or a timeline is loaded.

#include <map>

#include <QMainWindow>

class QAction;
class QStackedWidget;
class QVBoxLayout;

namespace qvl::shell {

class Core;
class LogStrip;
class NameSheet;
class OpenSheet;
class Sidebar;
class UIState;
class UpdateBanner;
class InUseBanner;
enum class Screen;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(Core& core, UIState& ui, QWidget* parent = nullptr);

  Sidebar* sidebar() const { return sidebar_; }
  LogStrip* logStrip() const { return logStrip_; }
  QWidget* currentScreen() const;
  QWidget* screenWidget(Screen screen) const;
  QAction* newAction() const { return new_; }
  QAction* openAction() const { return open_; }
  QAction* saveAction() const { return save_; }
  QAction* saveAsAction() const { return saveAs_; }
  QAction* helpAction() const { return help_; }
  QAction* quitAction() const { return quit_; }
  UpdateBanner* updateBanner() const { return updateBanner_; }
  InUseBanner* inUseBanner() const { return inUseBanner_; }
  NameSheet* nameSheet() const { return nameSheet_; }
  OpenSheet* openSheet() const { return openSheet_; }

 protected:
  // Quitting (Ctrl+Q or the window's close) asks first when a named session has unsaved edits.
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* makeScreen(Screen screen);
  void buildMenus();
  void retranslate();
  void followSnapshot();
  void showScreen();
  void showUpdate();
  void showNameSheet();
  void showOpenSheet();

  Core& core_;
  UIState& ui_;
  Sidebar* sidebar_;
  LogStrip* logStrip_;
  QStackedWidget* screens_;
  std::map<Screen, QWidget*> screenWidgets_;
  QMenu* fileMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QAction* new_ = nullptr;
  QAction* open_ = nullptr;
  QAction* save_ = nullptr;
  QAction* saveAs_ = nullptr;
  QAction* help_ = nullptr;
  QAction* quit_ = nullptr;
  QVBoxLayout* bannerSlot_ = nullptr;
  UpdateBanner* updateBanner_ = nullptr;
  InUseBanner* inUseBanner_ = nullptr;  // while another Quorvel has the data folder
  NameSheet* nameSheet_ = nullptr;      // while shown
  OpenSheet* openSheet_ = nullptr;
  QString lastState_;  // the state seen last, so only a change switches screens
};

}  // namespace qvl::shell
