/*
 * Builds, runs and reads the dialog behind an open panel. runFileDialog makes the dialog for the
 * panel's mode, shows it modally and reads the result through chosenPaths. A TimelineDialog is
 * asked for its own choice, because a bundle is held in bundle_ and not taken from the file
 * selection.
 */
#include "file_dialogs.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>

namespace qvl::shell {

bool isTimelineBundle(const QString& path) {
  const QFileInfo info(path);
  return info.isDir() && info.fileName().endsWith(QLatin1String(".fcpxmld"), Qt::CaseInsensitive);
}

TimelineDialog::TimelineDialog(QWidget* parent) : QFileDialog(parent) {
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilter(QStringLiteral("*.xml *.fcpxml *.fcpxmld"));
  // A double click on a bundle would open it like any folder: take it instead.
  connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) {
    // Once a bundle is held, entering another folder can't replace it.
    if (isTimelineBundle(dir) && bundle_.isEmpty()) takeBundle(dir);
  });
}

QString TimelineDialog::chosen() const {
  if (!bundle_.isEmpty()) return bundle_;
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

void TimelineDialog::accept() {
  const QStringList files = selectedFiles();
  // QFileDialog's accept would step into a selected folder in ExistingFile mode instead of
  // returning it, so a bundle has to be caught first.
  if (files.size() == 1 && isTimelineBundle(files.first())) {
    takeBundle(files.first());
    return;
  }
  QFileDialog::accept();
}

void TimelineDialog::takeBundle(const QString& path) {
  bundle_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Skips QFileDialog::accept for the same reason: the dialog closes as accepted with the folder
  // in bundle_.
  QDialog::accept();
}

std::unique_ptr<QFileDialog> makeFileDialog(const OpenPanel& panel, QWidget* parent) {
  std::unique_ptr<QFileDialog> dialog;
  if (panel.mode == PanelMode::Timeline) {
    dialog = std::make_unique<TimelineDialog>(parent);
  } else {
    dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog: the desktop's may not offer several folders at once, and Qt's follows
    // the interface language through Qt's translations.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (panel.mode == PanelMode::Folders) {
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      // Directory mode selects a single folder, so this must follow setFileMode, which sets the
      // views' selection mode itself. The views are found by the object names Qt gives them; if a
      // name matched nothing, the dialog would still work but offer one folder.
      for (auto* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
      for (auto* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
      dialog->setFileMode(QFileDialog::ExistingFiles);
    }
  }
  dialog->setWindowTitle(panel.title);
  if (!panel.startFolder.isEmpty()) dialog->setDirectory(panel.startFolder);
  return dialog;
}

QStringList chosenPaths(QFileDialog& dialog) {
  if (auto* timeline = qobject_cast<TimelineDialog*>(&dialog)) {
    const QString path = timeline->chosen();
    return path.isEmpty() ? QStringList() : QStringList{path};
  }
  return dialog.selectedFiles();
}

QStringList runFileDialog(const OpenPanel& panel, QWidget* parent) {
  const auto dialog = makeFileDialog(panel, parent);
  if (dialog->exec() != QDialog::Accepted) return {};
  return chosenPaths(*dialog);
}

}  // namespace qvl::shell
