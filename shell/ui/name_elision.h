#pragma once

// Shortening a name to a width: what tells names apart stays. The extension is kept, the end
// before it (where take numbers stand) goes before the beginning, and a "…" marks what is left
// out. Pure: the width of a text comes from the caller.

#include <functional>
#include <vector>

#include <QFont>
#include <QString>
#include <QStringList>

namespace qvl::shell {

using TextWidth = std::function<double(const QString&)>;

// The name whole when it fits in `width`, else shortened with "…" in it. `tellsApart` is the
// index of the first character that tells the name from its closest sibling (-1: not known);
// the shortened name keeps it when it can.
QString elideName(const QString& name, double width, const TextWidth& measure, qsizetype tellsApart = -1);
QString elideName(const QString& name, double width, const QFont& font, qsizetype tellsApart = -1);

// For each name, the index of its first character that no other, different name of the list
// shares at the same place after the same beginning; -1 for a name with no other to tell apart.
std::vector<qsizetype> tellApartPoints(const QStringList& names);

// Names shown together at one width, each shortened as elideName does; where different names
// would then look the same, each keeps in view the part where it differs from them: some of its
// beginning, that part and as much of its end as fits, with "…" where cut.
QStringList elideApart(const QStringList& names, double width, const TextWidth& measure);
QStringList elideApart(const QStringList& names, double width, const QFont& font);

}  // namespace qvl::shell
