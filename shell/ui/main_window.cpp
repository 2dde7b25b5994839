/*
 * Puts the sidebar, banners, screens and log together in one window and turns changes of shared
 * state into what is on view. Menu actions mostly set a value in the UI state, whose signal then
 * comes back here to switch the screen or open a sheet, so other code can ask for the same by
 * setting the same value. Core signals drive the banners, the texts and the move to the results.
 * Quitting, starting a new session and opening another first have to pass mayLeaveSession.
 */
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QStackedWidget>

#include "core/core.h"
#include "export_bar.h"
#include "help_view.h"
#include "in_use_banner.h"
#include "log_strip.h"
#include "name_sheet.h"
#include "open_sheet.h"
#include "placeholder_screen.h"
#include "qt_translation.h"
#include "results_view.h"
#include "sessions.h"
#include "settings_view.h"
#include "sidebar.h"
#include "sources_view.h"
#include "theme.h"
#include "ui_state.h"
#include "update_banner.h"

namespace qvl::shell {

// lastState_ starts as the current state, so the first followSnapshot does not count it as a
// change and leaves the starting screen alone.
MainWindow::MainWindow(Core& core, UIState& ui, QWidget* parent)
    : QMainWindow(parent), core_(core), ui_(ui), lastState_(core.snap().state) {
  setWindowTitle(QStringLiteral("Quorvel"));
  setMinimumSize(980, 640);
  setPalette(theme::palette());
  setAutoFillBackground(true);

  auto* content = new QWidget(this);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new Sidebar(core_, ui_, content);
  row->addWidget(sidebar_);
  auto* divider = new QWidget(content);
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, theme::border());
  divider->setPalette(dividerPalette);
  row->addWidget(divider);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Takes no height while empty. The in-use banner is inserted at the front and the update banner
  // added at the end, so their order stays the same whichever comes first.
  bannerSlot_ = new QVBoxLayout;
  bannerSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bannerSlot_);
  // The stack must exist before the loop, because makeScreen gives it to the screens as their
  // parent.
  screens_ = new QStackedWidget(content);
  for (Screen screen : kScreens) {
    QWidget* widget = makeScreen(screen);
    screens_->addWidget(widget);
    screenWidgets_[screen] = widget;
  }
  column->addWidget(screens_, 1);
  logStrip_ = new LogStrip(core_, content);
  column->addWidget(logStrip_);
  row->addLayout(column, 1);
  setCentralWidget(content);

  new QtTranslation(core_, this);
  // The menus and actions are created without texts and get them from retranslate, so they must be
  // built before it runs.
  buildMenus();
  connect(&core_, &Core::textsChanged, this, &MainWindow::retranslate);
  connect(&core_, &Core::snapChanged, this, &MainWindow::followSnapshot);
  connect(&ui_, &UIState::screenChanged, this, &MainWindow::showScreen);
  connect(&core_, &Core::updateChanged, this, &MainWindow::showUpdate);
  connect(&core_, &Core::textsChanged, this, &MainWindow::showUpdate);  // the banner in the new language
  connect(&ui_, &UIState::nameSheetChanged, this, &MainWindow::showNameSheet);
  connect(&ui_, &UIState::openSheetChanged, this, &MainWindow::showOpenSheet);
  retranslate();
  followSnapshot();
  showScreen();
}

// A screen without a case of its own gets a placeholder with its title, so the stack has a widget
// for each entry of kScreens.
QWidget* MainWindow::makeScreen(Screen screen) {
  switch (screen) {
    case Screen::Sources:
      return new SourcesView(core_, ui_, screens_);
    case Screen::Results: {
      auto* results = new ResultsView(core_, ui_, screens_);
      results->setExportBar(new ExportBar(core_));
      return results;
    }
    case Screen::Settings:
      return new SettingsView(core_, screens_);
    case Screen::Help:
      return new HelpView(core_, screens_);
    default:
      return new PlaceholderScreen(core_, screenTitleKey(screen), screens_);
  }
}

QWidget* MainWindow::currentScreen() const { return screens_->currentWidget(); }

QWidget* MainWindow::screenWidget(Screen screen) const { return screenWidgets_.at(screen); }

void MainWindow::buildMenus() {
  fileMenu_ = menuBar()->addMenu(QString());
  new_ = fileMenu_->addAction(QString(), this, [this] { ui_.setNameSheet(NameSheetMode::New); });
  new_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  open_ = fileMenu_->addAction(QString(), this, [this] { ui_.setOpenSheet(true); });
  open_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  fileMenu_->addSeparator();
  save_ = fileMenu_->addAction(QString(), this, [this] { saveSession(core_, ui_); });
  save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  saveAs_ = fileMenu_->addAction(QString(), this, [this] { ui_.setNameSheet(NameSheetMode::SaveAs); });
  saveAs_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  // What the desktop's application menu gives elsewhere: Quit, on Ctrl+Q, does what closing the
  // window does.
  fileMenu_->addSeparator();
  // Goes through close(), and so through closeEvent, which lets an unfinished leave stop it.
  quit_ = fileMenu_->addAction(QString(), this, &QWidget::close);
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit_->setMenuRole(QAction::QuitRole);
  helpMenu_ = menuBar()->addMenu(QString());
  help_ = helpMenu_->addAction(QString(), this, [this] { ui_.setScreen(Screen::Help); });
}

void MainWindow::retranslate() {
  fileMenu_->setTitle(core_.t(QStringLiteral("menu_file")));
  helpMenu_->setTitle(core_.t(QStringLiteral("help")));
  new_->setText(core_.t(QStringLiteral("session_new")));
  open_->setText(core_.t(QStringLiteral("session_open")));
  save_->setText(core_.t(QStringLiteral("session_save")));
  saveAs_->setText(core_.t(QStringLiteral("session_save_as")));
  help_->setText(core_.t(QStringLiteral("help")));
  quit_->setText(core_.t(QStringLiteral("quit")));
}

void MainWindow::followSnapshot() {
  // Both save actions need at least one device in the snapshot.
  const bool hasDevices = !core_.snap().devices.empty();
  save_->setEnabled(hasDevices);
  saveAs_->setEnabled(hasDevices);
  // Built once, at the first snapshot that reports the folder in use; later snapshots neither add
  // a second banner nor take this one away.
  if (core_.snap().dataFolderInUse && !inUseBanner_) {
    inUseBanner_ = new InUseBanner(core_, centralWidget());
    bannerSlot_->insertWidget(0, inUseBanner_);
  }
  const QString& state = core_.snap().state;
  // Only a change of state moves the user. A refresh that goes from done to done returns here, so
  // someone who has gone to another screen is not pulled back to the results.
  if (state == lastState_) return;
  lastState_ = state;
  if (state == kStateDone || state == kStateImported) ui_.setScreen(Screen::Results);
}

void MainWindow::showUpdate() {
  if (updateBanner_) {
    // deleteLater leaves the widget alive until control returns to the event loop, so it is hidden
    // at once to keep the old and new banners from showing together.
    updateBanner_->hide();
    updateBanner_->deleteLater();  // its own Later button may be the one asking
    updateBanner_ = nullptr;
  }
  if (const auto& update = core_.update()) {
    updateBanner_ = new UpdateBanner(core_, *update, centralWidget());
    bannerSlot_->addWidget(updateBanner_);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A refusal keeps the window open. The callback closes the window again, so a quit that
  // continues later comes back through this same check.
  if (mayLeaveSession(core_, ui_, Leaving::Quit, [this] { close(); }))
    event->accept();
  else
    event->ignore();
}

void MainWindow::showNameSheet() {
  const auto mode = ui_.nameSheet();
  // The signal also comes when the mode is cleared, and a sheet may already be open; neither may
  // create another.
  if (!mode || nameSheet_) return;
  if (*mode == NameSheetMode::New &&
      !mayLeaveSession(core_, ui_, Leaving::OtherSession, [this] { ui_.setNameSheet(NameSheetMode::New); })) {
    // The session may be named first: that sheet, when shown, stays.
    if (!nameSheet_) ui_.setNameSheet(std::nullopt);
    return;
  }
  nameSheet_ = new NameSheet(core_, *mode, this);
  nameSheet_->setAttribute(Qt::WA_DeleteOnClose);
  connect(nameSheet_, &QDialog::finished, this, [this](int result) {
    // The pointer and the mode are both cleared before leave() runs, because leave() may ask for a
    // new sheet at once, and the check at the top would turn it away while the old pointer was
    // set. The pending action is taken out even on cancel, so it cannot run after some later
    // sheet.
    nameSheet_ = nullptr;  // deleted once closed
    const std::function<void()> leave = ui_.takeLeaving();
    ui_.setNameSheet(std::nullopt);
    // Only a session that now has its file may be left; a failed save stays.
    if (!leave || result != QDialog::Accepted) return;
    // The snapshot is loaded afresh so that named tells the result of this save and not the state
    // before it.
    core_.reloadSnapshot();
    if (core_.snap().named) leave();
  });
  // open() returns at once without waiting for the user, so everything that depends on the answer
  // sits in the finished handler.
  nameSheet_->open();
}

void MainWindow::showOpenSheet() {
  // Setting the flag back to false also brings a signal here, which ends at this check.
  if (!ui_.openSheet() || openSheet_) return;
  if (!mayLeaveSession(core_, ui_, Leaving::OtherSession, [this] { ui_.setOpenSheet(true); }))
    return ui_.setOpenSheet(false);
  openSheet_ = new OpenSheet(core_, this);
  openSheet_->setAttribute(Qt::WA_DeleteOnClose);
  connect(openSheet_, &QDialog::finished, this, [this] {
    // Cleared before the flag, so a later request to open finds no old sheet in its way.
    openSheet_ = nullptr;
    ui_.setOpenSheet(false);
  });
  openSheet_->open();
}

// at() throws for a screen without an entry, so the constructor fills the map before its first
// call here.
void MainWindow::showScreen() { screens_->setCurrentWidget(screenWidgets_.at(ui_.screen())); }

}  // namespace qvl::shell
