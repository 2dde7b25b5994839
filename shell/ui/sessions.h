#pragma once

#include <functional>

#include "core/replace_question.h"
#include "core/save_question.h"

namespace qvl::shell {

class Core;
class UIState;

// The Save action of the File menu and the screens: saves to the session's file, asks for a name
// when the session has none yet, and during a run saves once the run ends. A failed write keeps
// the session's name (the engine's message names the file).
void saveSession(Core& core, UIState& ui);

// Before quitting or replacing the session: asks whether to save work that leaving would drop.
// True when the window may go on: nothing to save, the user chose not to save, or the save took.
// Cancel, or a save that did not take, keeps everything as it is; during a run the session is
// saved when the run ends. Saving an untitled session asks for its name first: `again` takes
// the way out once the name sheet has saved it.
bool mayLeaveSession(Core& core, UIState& ui, Leaving leaving, std::function<void()> again);

// Before a run or Clear: when the results hold corrections made by hand, asks whether to replace
// them. Keep when the user cancelled; Replace when the user agreed, so the command is sent with
// the engine's "replaceHandEdits"; Nothing when there was nothing to ask.
enum class HandEditsAnswer { Nothing, Replace, Keep };
HandEditsAnswer askBeforeReplacing(Core& core, Replacing replacing);

}  // namespace qvl::shell
