#pragma once

#include <string>

#include "session/clip_placement.h"

namespace qvl::sync {

// The CSV header of placements and one row under it, both without a line end.
std::string placementCsvHeader();
std::string placementCsvRow(const ClipPlacement& placement);

// One JSON object on one line, no spaces, no line end.
std::string placementJson(const ClipPlacement& placement);

}  // namespace qvl::sync
