#include "session/clip_sequence.h"

namespace qvl::sync {

const char* toString(SequenceVerdict verdict) {
  switch (verdict) {
    case SequenceVerdict::notChecked: return "not checked";
    case SequenceVerdict::inOrder: return "in order";
    case SequenceVerdict::orderConflict: return "ORDER CONFLICT";
    case SequenceVerdict::confirmedByOrder: return "confirmed by order";
    case SequenceVerdict::noCandidateFits: return "no candidate fits the order";
    case SequenceVerdict::severalCandidatesFit: return "several candidates fit the order";
  }
  return "?";
}

}  // namespace qvl::sync
