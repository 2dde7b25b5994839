#pragma once

// Which result rows the Results screen lists, and its filter chips: pure rules over the
// bridge's rows and snapshot.

#include <set>
#include <vector>

#include <QColor>
#include <QString>

#include "core/wire_models.h"

namespace qvl::shell {

class Core;

// Listed when the filter is "all", the row's category is the filter ("info" counts as "ok", as
// the chip's number counts it), or the row is pinned.
bool isListed(const Row& row, const QString& filter, const std::set<int64_t>& pinned);
std::vector<const Row*> listedRows(const std::vector<Row>& rows, const QString& filter,
                                   const std::set<int64_t>& pinned);

struct FilterChipSpec {
  QString key;  // "all", "ok", "review" or "none"
  QString label;
  QColor colour;
};
// The chips in order; "review" only while there is something to check.
std::vector<FilterChipSpec> filterChips(const Core& core);

}  // namespace qvl::shell
