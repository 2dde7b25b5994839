#include "desktop_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "file_dialogs.h"
#include "notifier.h"
#include "qt_audio_output.h"

namespace qvl::shell {

DesktopPlatform::DesktopPlatform() = default;
DesktopPlatform::~DesktopPlatform() = default;

Folders DesktopPlatform::userFolders() {
  Folders folders;
  folders.data = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                     .filePath(QStringLiteral("Vantrel/Quorvel"));
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir(documents).exists()) folders.documents = documents;
  return folders;
}

bool DesktopPlatform::applicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void DesktopPlatform::requestAttention() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isWindow() && window->isVisible()) QApplication::alert(window, 0);
}

void DesktopPlatform::postNotification(const QString& title, const QString& body) { postDesktopNotification(title, body); }

void DesktopPlatform::openWithDefaultApplication(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopPlatform::playSystemSound(SystemSound sound) {
  if (!sounds_) sounds_ = makeAudioOutput();
  const auto& bytes = systemSoundWave(sound);
  if (const auto audio = readWave({bytes.data(), bytes.size()}).audio) sounds_->start(*audio, [] {});
}

std::unique_ptr<AudioOutput> DesktopPlatform::makeAudioOutput() { return std::make_unique<QtAudioOutput>(); }

QStringList DesktopPlatform::runOpenPanel(const OpenPanel& panel) {
  return runFileDialog(panel, QApplication::activeWindow());
}

}  // namespace qvl::shell
