#pragma once

// The per-user folders handed to the engine at its creation, found the freedesktop way: the data
// folder under the XDG data home and the user's Documents folder from user-dirs.dirs. Standard
// library only, so the fuzz build takes it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qvl::shell {

struct UserFolders {
  std::filesystem::path data;                      // <data home>/Vantrel/Quorvel; empty without a home
  std::optional<std::filesystem::path> documents;  // none when the user has no Documents folder
};

// Reads one environment variable; no value when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's own environment.
std::optional<std::string> processEnvironment(const std::string& name);

// $XDG_DATA_HOME when it is set and absolute, else ~/.local/share; none without an absolute home.
std::optional<std::filesystem::path> dataHome(const EnvironmentLookup& environment);

// The folders for this process's environment. Creates nothing.
UserFolders userFolders();

// The same rules over any environment (tests pass their own).
UserFolders userFolders(const EnvironmentLookup& environment);

}  // namespace qvl::shell
