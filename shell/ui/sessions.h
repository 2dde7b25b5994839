#pragma once

namespace qvl::shell {

class Core;
class UIState;

// The Save action of the File menu and the screens: saves to the session's file, or asks for a
// name when the session has none yet (or the command failed).
void saveSession(Core& core, UIState& ui);

}  // namespace qvl::shell
