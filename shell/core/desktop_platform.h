#pragma once

// The Linux desktop: XDG folders, QApplication's attention request, freedesktop notifications,
// the default application through QDesktopServices, sound through QAudioSink, and Qt's own file
// dialogs.

#include "platform.h"

namespace qvl::shell {

class DesktopPlatform : public Platform {
 public:
  DesktopPlatform();
  ~DesktopPlatform() override;
  Folders userFolders() override;
  bool applicationActive() override;
  void requestAttention() override;
  void postNotification(const QString& title, const QString& body) override;
  void openWithDefaultApplication(const QString& path) override;
  void playSystemSound(SystemSound sound) override;
  std::unique_ptr<AudioOutput> makeAudioOutput() override;
  QStringList runOpenPanel(const OpenPanel& panel) override;

 private:
  std::unique_ptr<AudioOutput> sounds_;
};

}  // namespace qvl::shell
