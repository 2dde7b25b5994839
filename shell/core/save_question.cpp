#include "save_question.h"

#include "core.h"

namespace qvl::shell {

std::optional<SaveQuestion> saveQuestion(const Core& core, Leaving leaving) {
  const Snapshot& snap = core.snap();
  if (!snap.named || !snap.unsavedEdits) return std::nullopt;
  const QString title = snap.title.isEmpty() ? snap.sessionName : snap.title;
  const bool quit = leaving == Leaving::Quit;
  SaveQuestion q;
  q.title = core.t(QStringLiteral("dlg_unsaved_title"));
  q.dontSave = core.t(QStringLiteral("dlg_dont_save"));
  q.cancel = core.t(QStringLiteral("dlg_cancel"));
  if (snap.devices.empty() && !snap.hasResult) {
    q.text = core.t(quit ? QStringLiteral("dlg_emptied_quit") : QStringLiteral("dlg_emptied_close"), {title});
    q.detail = core.t(QStringLiteral("dlg_emptied_detail"));
    q.save = core.t(QStringLiteral("dlg_save_empty"));
    q.byDefault = SaveChoice::DontSave;
    return q;
  }
  q.text = core.t(quit ? QStringLiteral("dlg_unsaved_quit") : QStringLiteral("dlg_unsaved_close"), {title});
  q.detail = core.t(QStringLiteral("dlg_unsaved_detail"));
  q.save = core.t(QStringLiteral("dlg_save"));
  return q;
}

}  // namespace qvl::shell
