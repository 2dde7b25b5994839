#pragma once

#include "session/session_result.h"

namespace qvl::session {

// Every placement with a position that is still doubtful ("order conflict", "needs review")
// becomes "placed" as the best guess by sound. Returns how many changed.
int resolveDoubts(SessionResult& result);

}  // namespace qvl::session
