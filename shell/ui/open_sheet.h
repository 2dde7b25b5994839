#pragma once

// The open-session sheet: the saved sessions, newest first, a session file chosen in a panel, and
// the sessions folder in the file manager.

#include <QDialog>

#include "core/wire_models.h"

class QAbstractButton;

namespace qvl::shell {

class AppButton;
class Core;

class OpenSheet : public QDialog {
  Q_OBJECT
 public:
  explicit OpenSheet(Core& core, QWidget* parent = nullptr);

  const std::vector<SavedSession>& sessions() const { return sessions_; }
  // One button per listed session, in list order.
  const std::vector<QAbstractButton*>& rows() const { return rows_; }
  void openSession(const QString& path);
  void openFile();
  void showSessionsFolder();

 private:
  Core& core_;
  std::vector<SavedSession> sessions_;
  std::vector<QAbstractButton*> rows_;
};

}  // namespace qvl::shell
