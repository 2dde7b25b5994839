#pragma once

#include <optional>
#include <string>

#include "session/session_result.h"

namespace qvl::session {

// A clip the export places: it has a device position and the decision "placed" or "placed by
// order" (a clock may have found it).
inline bool placedForExport(const ClipRun& clip) {
  const sync::ClipPlacement& p = clip.placement;
  return p.devicePosition &&
         (p.decision == sync::PlacementDecision::placed || p.decision == sync::PlacementDecision::placedByOrder);
}

// A place chosen in review, as a timeline's clip note names it; none for a place the run found.
inline std::optional<std::string> reviewNote(const ClipRun& clip) {
  const std::string& note = clip.placement.note;
  if (note.starts_with(kMovedNote)) return "placed by hand";
  if (note.starts_with(kChosenNote)) return std::string(kChosenNote);
  return std::nullopt;
}

// A placed clip whose position came from sound, not from a clock.
inline bool placedBySound(const ClipRun& clip) { return placedForExport(clip) && !clip.placement.byTime; }

}  // namespace qvl::session
