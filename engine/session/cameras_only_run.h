#pragma once

// The run without a recorder: every clip is prepared once, every pair of clips from two cameras
// is screened and, where the screen finds shared sound, matched in full; the matches become
// sound groups on one time line.

#include <functional>

#include "foundation/cancellation_token.h"
#include "session/cameras_only_groups.h"
#include "session/session_input.h"
#include "session/session_result.h"

namespace qvl::session {

// `token` may be null, `progress` empty (then there is no work-weight scan), `stats` null. The
// result lists one ClipRun per prepared clip in input order, no reference files; a cancelled run
// has no clips and leaves `stats` alone. Exceptions of the work reach the caller, never a thread's end.
SessionResult runCamerasOnly(const CameraOnlyInput& input, const CancellationToken* token,
                             const std::function<void(const Progress&)>& progress, CameraOnlyStats* stats);

}  // namespace qvl::session
