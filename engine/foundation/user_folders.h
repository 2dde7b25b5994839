#pragma once

// The per-user folders, found the freedesktop way: the engine's data folder under the XDG data
// home and the user's Documents folder from user-dirs.dirs. Shared by the engine and the shell,
// so it depends on the standard library only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qvl {

struct UserFolders {
  std::filesystem::path data;                           // <data home>/Vantrel/Quorvel; empty without a home
  std::optional<std::filesystem::path> documents;       // none when the user has no Documents folder
};

// Reads one environment variable; no value when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The folders for this process's environment. Creates nothing.
UserFolders userFolders();

// The same rules over any environment (tests pass their own).
UserFolders userFolders(const EnvironmentLookup& environment);

}  // namespace qvl
