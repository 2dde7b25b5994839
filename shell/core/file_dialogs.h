#pragma once

// Qt's own file dialogs behind the open panels: several folders at once through the dialog's
// extended selection, and a timeline dialog that takes an .fcpxmld bundle, a plain folder on
// Linux, as one item instead of opening it.

#include <memory>

#include <QFileDialog>

#include "platform.h"

namespace qvl::shell {

// A folder whose name ends in ".fcpxmld" (any case).
bool isTimelineBundle(const QString& path);

class TimelineDialog : public QFileDialog {
  Q_OBJECT
 public:
  explicit TimelineDialog(QWidget* parent = nullptr);
  // The accepted timeline: a file, or a bundle folder.
  QString chosen() const;

 public slots:
  void accept() override;

 private:
  void takeBundle(const QString& path);

  QString bundle_;
};

// The dialog for a panel, set up but not shown.
std::unique_ptr<QFileDialog> makeFileDialog(const OpenPanel& panel, QWidget* parent = nullptr);
// What an accepted dialog chose, in its order.
QStringList chosenPaths(QFileDialog& dialog);
// Runs the panel's dialog modally; empty when cancelled.
QStringList runFileDialog(const OpenPanel& panel, QWidget* parent);

}  // namespace qvl::shell
