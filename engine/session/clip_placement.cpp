#include "session/clip_placement.h"

namespace qvl::sync {

const char* toString(PlacementDecision decision) {
  switch (decision) {
    case PlacementDecision::placed: return "placed";
    case PlacementDecision::placedByOrder: return "placed by order";
    case PlacementDecision::orderConflict: return "order conflict";
    case PlacementDecision::needsReview: return "needs review";
    case PlacementDecision::notFound: return "not found";
  }
  return "?";
}

}  // namespace qvl::sync
