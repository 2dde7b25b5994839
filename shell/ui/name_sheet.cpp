/*
 * Builds a dialog that takes a session name and hands it to Core, to start a new session or to
 * save the current one. Edits of the field run nameEdited, which keeps exists_, the warning and
 * the OK button in step with the text. OK and the Return key both lead to acceptName, which trims
 * the text again, calls Core, refreshes it and closes the sheet as accepted.
 */
#include "name_sheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app_button.h"
#include "core/core.h"
#include "core/trim.h"
#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {

NameSheet::NameSheet(Core& core, NameSheetMode mode, QWidget* parent) : QDialog(parent), core_(core), mode_(mode) {
  const bool fresh = mode_ == NameSheetMode::New;
  setWindowTitle(core_.t(fresh ? QStringLiteral("session_new_title") : QStringLiteral("session_save_as_title")));
  setFixedWidth(460);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, theme::panel());
  setPalette(p);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(plainLabel(windowTitle(), theme::font(17, QFont::DemiBold), theme::text(), this));
  if (fresh) {
    QLabel* note = plainLabel(core_.t(QStringLiteral("session_new_text")), theme::font(12), theme::textDim(), this);
    note->setWordWrap(true);
    column->addWidget(note);
  }
  column->addWidget(plainLabel(core_.t(QStringLiteral("session_name")), theme::font(12), theme::textDim(), this));
  field_ = new QLineEdit(this);
  field_->setPlaceholderText(core_.t(QStringLiteral("session_name_hint")));
  column->addWidget(field_);
  warning_ = plainLabel(core_.t(QStringLiteral("session_exists")), theme::font(12), theme::warn(), this);
  warning_->hide();
  column->addWidget(warning_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Holds Core by reference, as the sheet itself does, so Core must outlive the sheet.
  const auto click = [&core] { core.player().click(); };
  cancel_ = new AppButton(core_.t(QStringLiteral("cancel")), false, false, click, this);
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);  // Escape rejects as well
  buttons->addWidget(cancel_);
  ok_ = new AppButton(core_.t(QStringLiteral("ok")), true, false, click, this);
  connect(ok_, &QAbstractButton::clicked, this, &NameSheet::acceptName);
  buttons->addWidget(ok_);
  column->addLayout(buttons);

  connect(field_, &QLineEdit::textChanged, this, &NameSheet::nameEdited);
  connect(field_, &QLineEdit::returnPressed, this, &NameSheet::acceptName);
  field_->setText(fresh ? QString() : core_.snap().title);
  // Setting an empty text on an empty field emits no textChanged, so a new session's sheet needs
  // this call to get its first state.
  nameEdited();
}

void NameSheet::nameEdited() {
  const QString name = trimSpacesAndTabs(field_->text());
  exists_ = false;
  // The session's own name, unchanged, would replace nothing else.
  if (mode_ == NameSheetMode::SaveAs && !name.isEmpty() && name != core_.snap().title) {
    // An existing name only raises the warning; OK stays enabled and the save may go ahead.
    exists_ = core_.sessionExists(name);
  }
  warning_->setVisible(exists_);
  // A new session may go without a name, while saving needs one that is not empty after the trim.
  ok_->setEnabled(mode_ == NameSheetMode::New || !name.isEmpty());
}

void NameSheet::acceptName() {
  const QString name = trimSpacesAndTabs(field_->text());
  if (mode_ == NameSheetMode::SaveAs) {
    // Return in the field gets here even while OK is disabled, so the empty name is tested again.
    if (name.isEmpty()) return;
    core_.saveAs(name);
  } else {
    // Playback stops before the current session is replaced.
    core_.stopPlayback();
    core_.newSession(name);
  }
  core_.refresh();
  accept();
}

}  // namespace qvl::shell
