#pragma once

// The Linux desktop: XDG folders, QApplication's attention request, freedesktop notifications,
// the default application through QDesktopServices, sound through QAudioSink, the file manager
// over D-Bus, editors from their desktop entries and Qt's file dialogs.

#include "platform.h"

class QMessageBox;
class QWidget;

namespace qvl::shell {

class DesktopPlatform : public Platform {
 public:
  DesktopPlatform();
  ~DesktopPlatform() override;
  Folders userFolders() override;
  bool applicationActive() override;
  void requestAttention() override;
  void postNotification(const QString& title, const QString& body) override;
  bool openWithDefaultApplication(const QString& path) override;
  bool playSystemSound(SystemSound sound) override;
  std::unique_ptr<AudioOutput> makeAudioOutput() override;
  QStringList runOpenPanel(const OpenPanel& panel) override;
  bool openUrl(const QUrl& url) override;
  void showInFileManager(const QString& path, std::function<void()> failed) override;
  EditorOpening openInEditor(const QString& path, const QString& editor) override;
  std::optional<QString> chooseFolder(const FilePanel& panel) override;
  std::optional<QString> chooseSaveFile(const FilePanel& panel) override;
  std::optional<QString> chooseOpenFile(const FilePanel& panel) override;
  SaveChoice askToSave(const SaveQuestion& question) override;
  bool askToReplace(const ReplaceQuestion& question) override;

 private:
  std::unique_ptr<AudioOutput> sounds_;
};

// The save question as the desktop shows it, Save as the default button and Escape as Cancel.
QMessageBox* newSaveQuestionBox(const SaveQuestion& question, QWidget* parent);
// The replace question, Cancel as the default and Escape button: nothing is lost by a slip.
QMessageBox* newReplaceQuestionBox(const ReplaceQuestion& question, QWidget* parent);

}  // namespace qvl::shell
