#pragma once

#include <filesystem>
#include <functional>

namespace qvl::appcore {

using EntryVisitor = std::function<void(const std::filesystem::directory_entry&)>;

// Visits every entry beneath `root`, not the root itself, in no particular order. Folders are
// entered; symbolic links to folders are visited but never entered, so a walk cannot loop.
// A folder that cannot be opened for lack of permission is skipped with a log line; any other
// error ends the whole walk, keeping what was visited.
void walkFolder(const std::filesystem::path& root, const EntryVisitor& visit);

// The folder's direct entries; an error ends the listing, keeping what was visited.
void listFolder(const std::filesystem::path& folder, const EntryVisitor& visit);

}  // namespace qvl::appcore
