#pragma once

// Files that ship beside the program (the guide, the open-source notices): looked for in "docs/"
// and directly in the program's folder, then in each of its five parent folders.

#include <optional>

#include <QString>

namespace qvl::shell {

// `name` is relative ("help/guide.en.md"); the first existing candidate wins.
std::optional<QString> findResource(const QString& name, const QString& programFolder);

// findResource from the folder of the running program.
std::optional<QString> resourcePath(const QString& name);

}  // namespace qvl::shell
