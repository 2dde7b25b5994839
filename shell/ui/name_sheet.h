#pragma once

// The session-name sheet: a name for a new session, or the name to save the current one under.
// It warns when the name would replace another saved session.

#include <QDialog>

#include "ui_state.h"

class QLabel;
class QLineEdit;

namespace qvl::shell {

class AppButton;
class Core;

class NameSheet : public QDialog {
  Q_OBJECT
 public:
  NameSheet(Core& core, NameSheetMode mode, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  AppButton* okButton() const { return ok_; }
  AppButton* cancelButton() const { return cancel_; }
  bool exists() const { return exists_; }
  // The OK action; nothing in "save as" while the trimmed name is empty.
  void acceptName();

 private:
  void nameEdited();

  Core& core_;
  NameSheetMode mode_;
  QLineEdit* field_;
  QLabel* warning_;
  AppButton* ok_;
  AppButton* cancel_;
  bool exists_ = false;
};

}  // namespace qvl::shell
