#include "session/resolve_doubts.h"

namespace qvl::session {

int resolveDoubts(SessionResult& result) {
  int changed = 0;
  for (ClipRun& clip : result.clips) {
    sync::ClipPlacement& placement = clip.placement;
    const bool doubtful = placement.decision == sync::PlacementDecision::orderConflict ||
                          placement.decision == sync::PlacementDecision::needsReview;
    if (!placement.devicePosition || !doubtful) continue;
    placement.decision = sync::PlacementDecision::placed;
    placement.note = placement.note.empty() ? "best guess by sound" : "best guess by sound: " + placement.note;
    ++changed;
  }
  return changed;
}

}  // namespace qvl::session
