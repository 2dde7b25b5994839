/*
 * Carries out the platform interface with Qt's desktop calls and a few helper functions. The three
 * file and folder choosers share one dialog routine and differ only in the modes they pass to it.
 * The two questions are built as message boxes by free functions and run by the ask methods, which
 * read the answer from the role of the clicked button, so the roles set while building are what
 * the answer depends on. Choosers and questions block until they are closed and take the active
 * window as parent. The sound output is the one thing kept between calls.
 */
#include "desktop_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include "editor_opener.h"
#include "file_dialogs.h"
#include "file_manager.h"
#include "notifier.h"
#include "path_text.h"
#include "qt_audio_output.h"
#include "user_folders.h"

namespace qvl::shell {

DesktopPlatform::DesktopPlatform() = default;
DesktopPlatform::~DesktopPlatform() = default;

Folders DesktopPlatform::userFolders() {
  // The full name is needed: inside the class the short one finds this method and hides the free
  // function.
  const UserFolders found = qvl::shell::userFolders();
  Folders folders;
  folders.data = pathText(found.data);
  if (found.documents) folders.documents = pathText(*found.documents);
  return folders;
}

bool DesktopPlatform::applicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void DesktopPlatform::requestAttention() {
  // Hidden windows are skipped. A duration of 0 keeps the alert on until the window becomes
  // active.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isWindow() && window->isVisible()) QApplication::alert(window, 0);
}

void DesktopPlatform::postNotification(const QString& title, const QString& body) {
  postDesktopNotification(title, body);
}

bool DesktopPlatform::openWithDefaultApplication(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopPlatform::playSystemSound(SystemSound sound) {
  // Made at the first sound and kept in the member, so the output outlives this call and later
  // sounds reuse it.
  if (!sounds_) sounds_ = makeAudioOutput();
  const auto& bytes = systemSoundWave(sound);
  const auto audio = readWave({bytes.data(), bytes.size()}).audio;
  // Bytes that do not read as a wave give false without touching the output.
  return audio && sounds_->start(*audio, [] {});
}

std::unique_ptr<AudioOutput> DesktopPlatform::makeAudioOutput() { return std::make_unique<QtAudioOutput>(); }

QStringList DesktopPlatform::runOpenPanel(const OpenPanel& panel) {
  return runFileDialog(panel, QApplication::activeWindow());
}

bool DesktopPlatform::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

// The callback holds its own copies of path and failed, but only a pointer to this object, which
// has to exist until the callback has run.
void DesktopPlatform::showInFileManager(const QString& path, std::function<void()> failed) {
  // Without a file manager service, the folder itself opens in the default application.
  showItemInFileManager(path, [this, path, failed = std::move(failed)] {
    // The caller hears of a failure only when the fallback fails as well. An empty function is
    // allowed, and the test is what keeps it from being called, which would throw.
    if (!openWithDefaultApplication(path) && failed) failed();
  });
}

EditorOpening DesktopPlatform::openInEditor(const QString& path, const QString& editor) {
  return openFileInEditor(*this, path, editor);
}

namespace {

// None means that the user cancelled or that nothing was selected; otherwise the first selected
// path is returned.
std::optional<QString> runPanel(const FilePanel& panel, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  QFileDialog dialog(QApplication::activeWindow(), panel.title, panel.startFolder);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!panel.extensions.isEmpty()) {
    QStringList patterns;
    // Extensions come without a dot: "wav" and "mp4" become the single filter "*.wav *.mp4".
    for (const QString& extension : panel.extensions) patterns << QStringLiteral("*.") + extension;
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    // A name typed without a suffix gets the first extension, so the order of the list matters:
    // "take" becomes "take.wav" when "wav" leads.
    if (accept == QFileDialog::AcceptSave) dialog.setDefaultSuffix(panel.extensions.front());
  }
  if (!panel.fileName.isEmpty()) dialog.selectFile(panel.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

}  // namespace

std::optional<QString> DesktopPlatform::chooseFolder(const FilePanel& panel) {
  return runPanel(panel, QFileDialog::AcceptOpen, QFileDialog::Directory);
}

std::optional<QString> DesktopPlatform::chooseSaveFile(const FilePanel& panel) {
  // AnyFile accepts a name that does not exist yet, which a save needs; the open panel below
  // insists on an existing file.
  return runPanel(panel, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

std::optional<QString> DesktopPlatform::chooseOpenFile(const FilePanel& panel) {
  return runPanel(panel, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

// The roles given to the buttons are the contract with askToSave, which maps them back to a
// SaveChoice. The default button follows question.byDefault. The caller owns the box, even when it
// has a parent.
QMessageBox* newSaveQuestionBox(const SaveQuestion& question, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Warning, question.title, question.text, QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);  // the session's title is the user's text
  box->setInformativeText(question.detail);
  box->setWindowModality(Qt::WindowModal);
  QPushButton* save = box->addButton(question.save, QMessageBox::AcceptRole);
  QPushButton* dontSave = box->addButton(question.dontSave, QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(question.cancel, QMessageBox::RejectRole);
  switch (question.byDefault) {
    case SaveChoice::Save:
      box->setDefaultButton(save);
      break;
    case SaveChoice::DontSave:
      box->setDefaultButton(dontSave);
      break;
    case SaveChoice::Cancel:
      box->setDefaultButton(cancel);
      break;
  }
  // Escape and closing the window both count as a click on Cancel.
  box->setEscapeButton(cancel);
  return box;
}

SaveChoice DesktopPlatform::askToSave(const SaveQuestion& question) {
  // The box has a parent and an owner here; deleting it first takes it off the parent's list, so
  // it is not deleted twice.
  const std::unique_ptr<QMessageBox> box(newSaveQuestionBox(question, QApplication::activeWindow()));
  box->exec();
  switch (box->buttonRole(box->clickedButton())) {
    case QMessageBox::AcceptRole:
      return SaveChoice::Save;
    case QMessageBox::DestructiveRole:
      return SaveChoice::DontSave;
    // Every role but the two above ends as Cancel, so saving or discarding needs a click on its
    // own button.
    default:
      return SaveChoice::Cancel;
  }
}

QMessageBox* newReplaceQuestionBox(const ReplaceQuestion& question, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Warning, question.title, question.text, QMessageBox::NoButton, parent);
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(question.detail);
  box->setWindowModality(Qt::WindowModal);
  // This role alone means yes in askToReplace. The button is neither default nor escape, so its
  // pointer is not kept.
  box->addButton(question.replace, QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(question.cancel, QMessageBox::RejectRole);
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  return box;
}

bool DesktopPlatform::askToReplace(const ReplaceQuestion& question) {
  const std::unique_ptr<QMessageBox> box(newReplaceQuestionBox(question, QApplication::activeWindow()));
  box->exec();
  return box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
}

}  // namespace qvl::shell
