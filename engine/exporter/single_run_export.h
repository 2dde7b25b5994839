#pragma once

#include <string>

#include "exporter/export_build_steps.h"
#include "exporter/media_cache.h"
#include "session/session_result.h"

namespace qvl::session {

// The export timeline of one recorder run alone, on its own device timeline: one angle per camera
// label with every placed clip, the recorder's files that overlap them packed into "Recorder"
// angles. No alignment, parking or markers; files are described one after another.
BuiltExport buildExportSession(const SessionResult& result, int fps, const std::string& title,
                               const MediaDescriber& describe = exporter::describeMedia);

}  // namespace qvl::session
