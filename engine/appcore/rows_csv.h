#pragma once

#include <string>
#include <vector>

#include "appcore/result_rows.h"

namespace qvl::appcore {

// The CSV report of the rows: the header "file,track,decision,position,duration,alternative,
// precision,note", then one line per row with every field quoted (quotes doubled); each line
// ends with one line feed. Decision codes stay English; the other texts are as the rows show them.
std::string rowsCsv(const std::vector<ResultRow>& rows);

}  // namespace qvl::appcore
