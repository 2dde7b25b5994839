#include "sessions.h"

#include "core/core.h"
#include "ui_state.h"

namespace qvl::shell {

void saveSession(Core& core, UIState& ui) {
  if (core.save()) return;
  ui.setNameSheet(NameSheetMode::SaveAs);
}

bool mayLeaveSession(Core& core, Leaving leaving) {
  core.reloadSnapshot();  // a review edit refreshes only its row
  const std::optional<SaveQuestion> question = saveQuestion(core, leaving);
  if (!question) return true;
  SaveChoice choice = SaveChoice::Cancel;
  {
    const Core::ModalGuard modal(core);
    choice = core.platform().askToSave(*question);
  }
  if (choice == SaveChoice::DontSave) return true;
  if (choice == SaveChoice::Cancel || !core.save()) return false;
  // "save" only says a write was tried; the edits count as kept once the engine says so.
  core.reloadSnapshot();
  return !core.snap().unsavedEdits;
}

HandEditsAnswer askBeforeReplacing(Core& core, Replacing replacing) {
  core.reloadSnapshot();  // a review edit refreshes only its row
  const std::optional<ReplaceQuestion> question = replaceQuestion(core, replacing);
  if (!question) return HandEditsAnswer::Nothing;
  const Core::ModalGuard modal(core);
  return core.platform().askToReplace(*question) ? HandEditsAnswer::Replace : HandEditsAnswer::Keep;
}

}  // namespace qvl::shell
