/*
 * Widens each label's name range clip by clip, so calls sharing one map accumulate over several
 * runs.
 */
#include "exporter/camera_file_ranges.h"

#include "exporter/placed_clip.h"
#include "foundation/utf8_path.h"

namespace qvl::session {

void cameraFileRanges(const SessionResult& run, CameraFileRanges& ranges) {
  for (const ClipRun& clip : run.clips) {
    if (!placedBySound(clip)) continue;
    const std::string name = u8str(clip.path.filename());
    const auto [entry, added] = ranges.try_emplace(clip.label, name, name);
    if (added) continue;
    // With C9 stored, C10 becomes the smallest: bytes are compared, not numbers.
    if (name < entry->second.first) entry->second.first = name;
    if (entry->second.second < name) entry->second.second = name;
  }
}

}  // namespace qvl::session
