#include "sessions.h"

#include <utility>

#include "core/core.h"
#include "ui_state.h"

namespace qvl::shell {

void saveSession(Core& core, UIState& ui) {
  switch (core.save()) {
    case Core::SaveAnswer::Untitled:
      ui.setNameSheet(NameSheetMode::SaveAs);
      return;
    case Core::SaveAnswer::Busy:
      core.saveAfterRun();
      return;
    case Core::SaveAnswer::Saved:
    case Core::SaveAnswer::Failed:  // the engine's message names the file; the session keeps it
      return;
  }
}

bool mayLeaveSession(Core& core, UIState& ui, Leaving leaving, std::function<void()> again) {
  core.reloadSnapshot();  // a review edit refreshes only its row
  const std::optional<SaveQuestion> question = saveQuestion(core, leaving);
  if (!question) return true;
  SaveChoice choice = SaveChoice::Cancel;
  {
    const Core::ModalGuard modal(core);
    choice = core.platform().askToSave(*question);
  }
  if (choice == SaveChoice::DontSave) return true;
  if (choice == SaveChoice::Cancel) return false;
  if (unsavedWork(core.snap()) == Unsaved::UntitledResults) {
    ui.nameBeforeLeaving(std::move(again));
    return false;
  }
  switch (core.save()) {
    case Core::SaveAnswer::Saved:
      break;
    case Core::SaveAnswer::Busy:
      // Quitting would end the run unsaved: the window stays, and the session is saved with the
      // run's end.
      core.saveAfterRun();
      return false;
    case Core::SaveAnswer::Untitled:
    case Core::SaveAnswer::Failed:
      return false;
  }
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
