#pragma once

// Steps the export builders share: the starting session, the overlap rule of recorder files and
// the choice of the timeline's frame size.

#include <map>
#include <string>
#include <vector>

#include "exporter/export_session.h"
#include "exporter/media_cache.h"
#include "session/session_result.h"

namespace qvl::session {

// The builders' result.
struct BuiltExport {
  exporter::ExportSession session;
  std::vector<std::string> messages;  // English notes, in the order they arose
  int clips = 0;                      // synchronised camera clips placed; 0: nothing to export
};

// The default session named `title` on a grid of 1/fps s (1/25 s for a rate that is not positive).
exporter::ExportSession startingSession(const std::string& title, int fps);

// Where an exported camera clip lies on the timeline.
struct PlacedSpan {
  double start = 0;
  double end = 0;
};

// The run's recorder files that have a start, each at start + offset, that overlap a placed span
// (both comparisons strict: touching is not overlapping), described with `describe`. The names of
// the timed files that overlap none go to `unused`, in the run's order.
std::vector<exporter::ExportClip> overlappingRecorderFiles(const SessionResult& run, double offset,
                                                           const std::vector<PlacedSpan>& spans,
                                                           const MediaDescriber& describe,
                                                           std::vector<std::string>& unused);

// How many placed clips use each frame size, by the text "{width}x{height}".
using FrameSizeTally = std::map<std::string, int>;

// Counts the file's frame size when it has video.
void tallyFrameSize(FrameSizeTally& tally, const exporter::ExportMedia& media);

// The most used frame size (of equal counts the text that sorts first) becomes the session's;
// with nothing counted the session keeps its size.
void applyFrameSize(const FrameSizeTally& tally, exporter::ExportSession& session);

}  // namespace qvl::session
