#pragma once

#include "foundation/cancellation_token.h"
#include "session/session_input.h"
#include "session/session_result.h"
#include "sync/prepared_media.h"

namespace qvl::session {

// Places every camera clip of the input on one recorder's timeline: prepares the recorder's
// files, lays them out by their clocks and names, matches the clips on a pool of threads,
// arbitrates, checks each camera's clip order, decides the placements and finally places by
// the cameras' clocks what sound could not. `token` may be null, `progress` empty (then no
// scan and no reports). Never throws for bad media.
SessionResult runSession(const SessionInput& input, const CancellationToken* token, const ProgressCallback& progress);

// The seconds of audio of a prepared file: stream length over its rate when both are known,
// else the analysed samples over the analysis rate.
double preparedDuration(const sync::PreparedMedia& media);

}  // namespace qvl::session
