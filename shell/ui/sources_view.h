#pragma once

// The Sources screen: the add and session menus, the clear button, the device area that takes
// dropped folders and files, the device rows and the progress block. It keeps no engine state:
// it draws the bridge's snapshot and sends commands only on the user's actions.

#include <map>

#include <QWidget>

#include "core/platform.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace qvl::shell {

class AppButton;
class MenuButton;
class Core;
class DeviceRow;
class ElidedLabel;
class ProgressBlock;
class UIState;

// The scrolling list of device rows with the drop target and its outline over it.
class DeviceArea : public QWidget {
  Q_OBJECT
 public:
  DeviceArea(Core& core, QWidget* parent = nullptr);

  bool dropping() const { return dropping_; }
  void setBusy(bool busy);
  void sync();
  DeviceRow* row(int index) const;
  int rowCount() const { return static_cast<int>(rows_.size()); }
  QLabel* emptyLabel() const { return empty_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setDropping(bool on);

  Core& core_;
  bool dropping_ = false;
  QScrollArea* scroll_;
  QVBoxLayout* list_;
  std::vector<DeviceRow*> rows_;  // by device index
  QLabel* empty_;
  QWidget* outline_;
};

class SourcesView : public QWidget {
  Q_OBJECT
 public:
  SourcesView(Core& core, UIState& ui, QWidget* parent = nullptr);

  MenuButton* addButton() const { return add_; }
  MenuButton* sessionButton() const { return session_; }
  QMenu* addMenu() const { return addMenu_; }
  QMenu* sessionMenu() const { return sessionMenu_; }
  AppButton* clearButton() const { return clear_; }
  DeviceArea* deviceArea() const { return area_; }
  ProgressBlock* progressBlock() const { return progress_; }
  ElidedLabel* sessionTitle() const { return sessionTitle_; }

  QAction* cameraFolderAction() const { return cameraFolder_; }
  QAction* recorderFolderAction() const { return recorderFolder_; }
  QAction* filesAction() const { return files_; }
  QAction* fromXmlAction() const { return fromXml_; }
  QAction* newAction() const { return new_; }
  QAction* openAction() const { return open_; }
  QAction* saveAction() const { return save_; }
  QAction* saveAsAction() const { return saveAs_; }
  QAction* restoreAction() const { return restore_; }

 private:
  void sync();
  void retranslate();
  void addFolder(const QString& kind);
  void addFiles();
  void restoreLastSession();
  void addFromXml();
  QStringList runPanel(PanelMode mode, const QString& titleKey, const QString& folderKind);

  Core& core_;
  UIState& ui_;
  QLabel* title_;
  ElidedLabel* sessionTitle_;
  MenuButton* add_;
  MenuButton* session_;
  QMenu* addMenu_;
  QMenu* sessionMenu_;
  AppButton* clear_;
  QLabel* hint_;
  DeviceArea* area_;
  ProgressBlock* progress_;
  QAction* cameraFolder_;
  QAction* recorderFolder_;
  QAction* files_;
  QAction* fromXml_;
  QAction* new_;
  QAction* open_;
  QAction* save_;
  QAction* saveAs_;
  QAction* restore_;
};

}  // namespace qvl::shell
