#include "exporter/single_run_export.h"

#include <map>

#include <fmt/format.h>

#include "exporter/placed_clip.h"
#include "exporter/recorder_angles.h"

namespace qvl::session {

BuiltExport buildExportSession(const SessionResult& result, int fps, const std::string& title,
                               const MediaDescriber& describe) {
  BuiltExport out;
  out.session = startingSession(title, fps);
  std::map<std::string, size_t> labelAngles;
  std::vector<PlacedSpan> spans;
  FrameSizeTally tally;
  for (const ClipRun& clip : result.clips) {
    if (!placedForExport(clip)) continue;
    const auto [angle, added] = labelAngles.try_emplace(clip.label, out.session.angles.size());
    if (added) out.session.angles.push_back({clip.label, {}});
    exporter::ExportClip placed;
    placed.media = describe(clip.path, clip.measuredChannels ? &*clip.measuredChannels : nullptr);
    placed.position = *clip.placement.devicePosition;
    placed.note = reviewNote(clip).value_or(sync::toString(clip.placement.decision));
    tallyFrameSize(tally, placed.media);
    spans.push_back({placed.position, placed.position + clip.placement.durationSeconds});
    out.session.angles[angle->second].clips.push_back(std::move(placed));
    ++out.clips;
  }
  std::vector<std::string> unused;
  std::vector<exporter::ExportClip> kept = overlappingRecorderFiles(result, 0.0, spans, describe, unused);
  for (const std::string& name : unused)
    out.messages.push_back(fmt::format("device file {} not exported (no placed clip overlaps it)", name));
  for (exporter::ExportAngle& angle : recorderAngles("Recorder", std::move(kept)))
    out.session.angles.push_back(std::move(angle));
  applyFrameSize(tally, out.session);
  return out;
}

}  // namespace qvl::session
