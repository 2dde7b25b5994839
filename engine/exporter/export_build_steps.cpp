/*
 * Supplies steps for building a timeline: a session to fill, recorder clips chosen against placed
 * spans, and a frame size voted by the media. The caller owns the spans and the tally, and must
 * fill each before the step that reads it.
 */
#include "exporter/export_build_steps.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

namespace qvl::session {

exporter::ExportSession startingSession(const std::string& title, int fps) {
  exporter::ExportSession session;
  session.name = title;
  if (fps > 0) session.frameDuration = Rational(1, fps);
  return session;
}

std::vector<exporter::ExportClip> overlappingRecorderFiles(const SessionResult& run, double offset,
                                                           const std::vector<PlacedSpan>& spans,
                                                           const MediaDescriber& describe,
                                                           std::vector<std::string>& unused) {
  std::vector<exporter::ExportClip> kept;
  for (const ReferenceFile& file : run.references) {
    // An untimed file has no place to compare, so it is dropped without entering unused.
    if (!file.start) continue;
    const double start = *file.start + offset;
    const double end = start + file.duration;
    // A file at 10 to 20 s is kept by a span of 19 to 30 s, but not by one of 20 to 30 s.
    const bool overlaps =
        std::any_of(spans.begin(), spans.end(), [&](const PlacedSpan& s) { return start < s.end && end > s.start; });
    if (!overlaps) {
      unused.push_back(file.name);
      continue;
    }
    exporter::ExportClip clip;
    // The measurement pointer refers into run and is valid only as long as run's data.
    clip.media = describe(file.path, file.measuredChannels ? &*file.measuredChannels : nullptr);
    clip.position = start;
    kept.push_back(std::move(clip));
  }
  return kept;
}

void tallyFrameSize(FrameSizeTally& tally, const exporter::ExportMedia& media) {
  if (media.hasVideo) ++tally[fmt::format("{}x{}", media.width, media.height)];
}

void applyFrameSize(const FrameSizeTally& tally, exporter::ExportSession& session) {
  // max_element keeps the first of equal counts, and the map runs in text order.
  const auto most =
      std::max_element(tally.begin(), tally.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  if (most == tally.end()) return;
  int width = 0, height = 0;
  // Parses the key tallyFrameSize wrote, so both formats must change together.
  if (std::sscanf(most->first.c_str(), "%dx%d", &width, &height) == 2) {
    session.width = width;
    session.height = height;
  }
}

}  // namespace qvl::session
