/*
 * Classifies from the snapshot alone what leaving would drop, then words the question for that
 * case. The title and the two buttons that do not save are shared; the text, detail and save
 * button differ by case, and the text also by whether the user quits.
 */
#include "save_question.h"

#include "core.h"

namespace qvl::shell {

Unsaved unsavedWork(const Snapshot& snap) {
  // A named session is judged by its edits alone: results without unsaved edits ask nothing.
  if (snap.named) return snap.unsavedEdits ? Unsaved::NamedEdits : Unsaved::Nothing;
  return snap.dataFolderInUse && snap.hasResult ? Unsaved::UntitledResults : Unsaved::Nothing;
}

std::optional<SaveQuestion> saveQuestion(const Core& core, Leaving leaving) {
  const Snapshot& snap = core.snap();
  const Unsaved unsaved = unsavedWork(snap);
  if (unsaved == Unsaved::Nothing) return std::nullopt;
  const bool quit = leaving == Leaving::Quit;
  SaveQuestion q;
  q.title = core.t(QStringLiteral("dlg_unsaved_title"));
  q.dontSave = core.t(QStringLiteral("dlg_dont_save"));
  q.cancel = core.t(QStringLiteral("dlg_cancel"));
  if (unsaved == Unsaved::UntitledResults) {
    q.text = core.t(quit ? QStringLiteral("dlg_untitled_quit") : QStringLiteral("dlg_untitled_close"));
    q.detail = core.t(QStringLiteral("dlg_untitled_detail"));
    q.save = core.t(QStringLiteral("dlg_save_named"));
    return q;
  }
  const QString title = snap.title.isEmpty() ? snap.sessionName : snap.title;
  // Only NamedEdits gets this far. This case makes DontSave the default answer; the other two keep
  // the struct's Save.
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
