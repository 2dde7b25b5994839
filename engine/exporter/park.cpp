/*
 * Compares two parked clips by label, then by file name without the folder.
 */
#include "exporter/park.h"

namespace qvl::session {

bool parkOrder(const Park& a, const Park& b) {
  if (a.label != b.label) return a.label < b.label;
  return a.path.filename().compare(b.path.filename()) < 0;
}

}  // namespace qvl::session
