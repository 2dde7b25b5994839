#pragma once

#include "exporter/export_build_steps.h"
#include "exporter/imported_timeline.h"
#include "exporter/media_cache.h"

namespace qvl::session {

// An imported timeline made ready to export again; `clips` counts the clips placed.
using ImportedExport = BuiltExport;

// Each track of the timeline becomes an angle holding every media file found on this computer,
// whole, at its clip's timeline position; the sound of a video file that is itself on the timeline
// and further channels of an audio file already placed are left out, with English notes. `fps`
// above 0 sets the frame grid, else the timeline's own rate does. Each file is described once.
ImportedExport toExportSession(const ImportedTimeline& timeline, double fps,
                               const MediaDescriber& describe = exporter::describeMedia);

}  // namespace qvl::session
