#include "session/arbitration.h"

namespace qvl::sync {

const char* toString(ArbiterRole role) {
  switch (role) {
    case ArbiterRole::notCandidate: return "not candidate";
    case ArbiterRole::winner: return "winner";
    case ArbiterRole::agrees: return "agrees";
    case ArbiterRole::superseded: return "superseded";
    case ArbiterRole::competing: return "competing";
  }
  return "?";
}

}  // namespace qvl::sync
