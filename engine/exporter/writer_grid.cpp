#include "exporter/writer_grid.h"

#include <algorithm>
#include <compare>

namespace qvl::exporter {
bool earlierPosition(double a, double b) { return std::strong_order(a, b) < 0; }

WriterGrid gridOf(const ExportSession& session) {
  WriterGrid grid;
  if (session.frameDuration.num > 0 && session.frameDuration.den > 0) grid.frameDuration = session.frameDuration;
  if (session.sampleRate > 0) grid.sampleRate = session.sampleRate;
  return grid;
}

std::optional<double> earliestReadablePosition(const ExportSession& session) {
  std::optional<double> earliest;
  for (const ExportAngle& angle : session.angles)
    for (const ExportClip& clip : angle.clips)
      if (clip.media.ok && (!earliest || earlierPosition(clip.position, *earliest))) earliest = clip.position;
  return earliest;
}

std::vector<const ExportClip*> readableByPosition(const ExportAngle& angle, std::vector<std::string>& warnings,
                                                  int& skipped) {
  std::vector<const ExportClip*> readable;
  readable.reserve(angle.clips.size());
  for (const ExportClip& clip : angle.clips) {
    if (clip.media.ok) {
      readable.push_back(&clip);
    } else {
      ++skipped;
      warnings.push_back(clip.media.name + ": " + clip.media.error);
    }
  }
  std::sort(readable.begin(), readable.end(),
            [](const ExportClip* a, const ExportClip* b) { return earlierPosition(a->position, b->position); });
  return readable;
}

}  // namespace qvl::exporter
