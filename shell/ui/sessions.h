#pragma once

#include "core/save_question.h"

namespace qvl::shell {

class Core;
class UIState;

// The Save action of the File menu and the screens: saves to the session's file, or asks for a
// name when the session has none yet (or the command failed).
void saveSession(Core& core, UIState& ui);

// Before quitting or replacing the session: asks whether to save unsaved edits of a named
// session. True when the window may go on: nothing to save, the user chose not to save, or the
// save took. Cancel, or a save that did not take, keeps everything as it is.
bool mayLeaveSession(Core& core, Leaving leaving);

}  // namespace qvl::shell
