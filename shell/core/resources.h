#pragma once

// Files that ship with the program (the guide, the open-source notices): looked for in "docs/",
// directly, and in "share/quorvel/docs/" (an installed program in bin/) of the program's folder,
// then of each of its five parent folders.

#include <optional>

#include <QString>

namespace qvl::shell {

// `name` is relative ("help/guide.en.md"); the first existing candidate wins.
std::optional<QString> findResource(const QString& name, const QString& programFolder);

// findResource from the folder of the running program.
std::optional<QString> resourcePath(const QString& name);

}  // namespace qvl::shell
