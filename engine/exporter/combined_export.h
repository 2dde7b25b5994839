#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "exporter/export_build_steps.h"
#include "exporter/media_cache.h"
#include "session/session_result.h"

namespace qvl::session {

// One multicam timeline from all recorder runs of a session, on the device timeline of
// runs[mainIndex]. The other runs are aligned to it by shared clips' sound, by the cameras'
// clocks, by recording times or, failing all, by the cameras' file order; every file is described
// once on a small pool of threads; each camera label gets an angle, each run's recorder files
// that overlap exported clips are packed into recorder angles, and with `parkUnsynced` the main
// run's unplaced clips follow the last clip, marked. The notes in `messages` are English and the
// application core recognises them by their wording. Runs with a null result are ignored; an
// unusable main run gives an empty session with clips 0.
BuiltExport buildCombinedExport(const std::vector<RecorderRun>& runs, size_t mainIndex, int fps,
                                const std::string& title, bool parkUnsynced, const DescribeOptions& describing = {});

}  // namespace qvl::session
