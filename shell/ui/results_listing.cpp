/*
 * Decides which rows pass a filter and which chips offer those filters, holding no state of its
 * own. A row passes by its category or by a pin, and a chip's key is the string isListed later
 * receives as its filter. The chips' numbers come from the snapshot's counts, not from counting
 * the rows.
 */
#include "results_listing.h"

#include "core/core.h"
#include "theme.h"

namespace qvl::shell {

bool isListed(const Row& row, const QString& filter, const std::set<int64_t>& pinned) {
  if (filter == QLatin1String("all") || row.category == filter) return true;
  if (filter == QLatin1String("ok") && row.category == QLatin1String("info")) return true;
  // A pin outranks the filter: with "review" chosen, a pinned row whose category has become "ok"
  // is still listed.
  return pinned.count(row.index) > 0;
}

// Keeps the order of `rows`. The pointers lead into that vector, so they hold only until it is
// changed or destroyed.
std::vector<const Row*> listedRows(const std::vector<Row>& rows, const QString& filter,
                                   const std::set<int64_t>& pinned) {
  std::vector<const Row*> listed;
  listed.reserve(rows.size());
  for (const Row& row : rows)
    if (isListed(row, filter, pinned)) listed.push_back(&row);
  return listed;
}

std::vector<FilterChipSpec> filterChips(const Core& core) {
  const Snapshot& snap = core.snap();
  const Counts& counts = snap.counts;
  const auto n = [](int64_t count) { return QStringList{QString::number(count)}; };
  std::vector<FilterChipSpec> chips;
  chips.push_back({QStringLiteral("all"), core.t(QStringLiteral("all"), n(counts.total)), theme::text()});
  const bool imported = snap.state == kStateImported;
  chips.push_back({QStringLiteral("ok"),
                   core.t(imported ? QStringLiteral("found_n") : QStringLiteral("placed_n"), n(counts.placed)),
                   theme::ok()});
  if (counts.review >= 1)
    chips.push_back({QStringLiteral("review"), core.t(QStringLiteral("review_n"), n(counts.review)), theme::warn()});
  chips.push_back(
      {QStringLiteral("none"),
       core.t(snap.camerasOnly ? QStringLiteral("nopair_n") : QStringLiteral("notfound_n"), n(counts.notFound)),
       theme::error()});
  return chips;
}

}  // namespace qvl::shell
