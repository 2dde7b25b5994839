#pragma once

// The strip above the current screen while a newer version is known: its version, the release
// notes in a popover (plain text), Download and Later.

#include <QFrame>

#include "core/core.h"

class QAbstractButton;
class QLabel;

namespace qvl::shell {

class AppButton;

// Opens the download address with the desktop's handler, only when it is an https address: the
// address comes from the network, and other schemes (file:, smb:, custom handlers) can start
// programs.
void openDownload(Platform& platform, const QString& url);

class UpdateBanner : public QFrame {
  Q_OBJECT
 public:
  UpdateBanner(Core& core, const UpdateInfo& info, QWidget* parent = nullptr);

  QAbstractButton* notesButton() const { return notesButton_; }
  AppButton* downloadButton() const { return download_; }
  AppButton* laterButton() const { return later_; }
  // The open popover, or none.
  QWidget* notesPopover() const { return popover_; }
  void showNotes();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Core& core_;
  UpdateInfo info_;
  QAbstractButton* notesButton_ = nullptr;
  AppButton* download_;
  AppButton* later_;
  QWidget* popover_ = nullptr;
};

}  // namespace qvl::shell
