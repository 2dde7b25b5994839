#include "user_folders.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace qvl::shell {
namespace {

namespace fs = std::filesystem;

// An environment folder counts only when it is set, not empty and absolute.
std::optional<fs::path> absoluteFolder(const EnvironmentLookup& environment, const std::string& name) {
  const std::optional<std::string> value = environment(name);
  if (!value || value->empty()) return std::nullopt;
  fs::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  auto plain = [](const fs::path& p) {
    fs::path normal = p.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
  };
  return plain(a) == plain(b);
}

// The value of XDG_DOCUMENTS_DIR in one line of user-dirs.dirs, as xdg-user-dirs writes it:
// NAME="$HOME/rest" or NAME="/absolute", with backslash escapes inside the quotes.
// Lines of any other shape give no value.
std::optional<fs::path> documentsEntry(std::string_view line, const fs::path& home) {
  auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
  if (line.substr(0, key.size()) != key) return std::nullopt;
  line.remove_prefix(key.size());
  skipBlanks();
  if (line.empty() || line.front() != '=') return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  if (line.empty() || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);

  std::string text;
  bool closed = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      text += line[++i];
    } else if (line[i] == '"') {
      closed = true;
      break;
    } else {
      text += line[i];
    }
  }
  if (!closed) return std::nullopt;

  constexpr std::string_view homeVar = "$HOME";
  if (std::string_view(text).substr(0, homeVar.size()) == homeVar) {
    const std::string rest = text.substr(homeVar.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEX" is another variable
    if (home.empty()) return std::nullopt;
    return home / fs::path(rest).relative_path();
  }
  if (text.empty() || text.front() != '/') return std::nullopt;
  return fs::path(text);
}

// Whether user-dirs.dirs names a Documents folder; no value when the file says nothing usable.
// The last valid line wins, as in the reference reader.
std::optional<fs::path> configuredDocuments(const fs::path& configHome, const fs::path& home) {
  std::ifstream in(configHome / "user-dirs.dirs");
  std::optional<fs::path> found;
  std::string line;
  // A line longer than this is no setting of ours; reading stops rather than grow without bound.
  constexpr size_t kMaxLine = 64 * 1024;
  while (in && std::getline(in, line)) {
    if (line.size() > kMaxLine) break;
    if (auto entry = documentsEntry(line, home)) found = std::move(entry);
  }
  return found;
}

}  // namespace

std::optional<std::string> processEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> dataHome(const EnvironmentLookup& environment) {
  if (std::optional<fs::path> configured = absoluteFolder(environment, "XDG_DATA_HOME")) return configured;
  if (std::optional<fs::path> home = absoluteFolder(environment, "HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

UserFolders userFolders(const EnvironmentLookup& environment) {
  UserFolders folders;
  const std::optional<fs::path> home = absoluteFolder(environment, "HOME");
  if (const std::optional<fs::path> data = dataHome(environment)) folders.data = *data / "Vantrel" / "Quorvel";

  std::optional<fs::path> configHome = absoluteFolder(environment, "XDG_CONFIG_HOME");
  if (!configHome && home) configHome = *home / ".config";
  if (configHome) {
    if (std::optional<fs::path> configured = configuredDocuments(*configHome, home.value_or(fs::path()))) {
      // A Documents folder equal to the home folder is how a user says there is none.
      if (!(home && sameFolder(*configured, *home))) folders.documents = std::move(configured);
      return folders;
    }
  }
  if (home) {
    std::error_code ec;
    const fs::path documents = *home / "Documents";
    if (fs::is_directory(documents, ec)) folders.documents = documents;
  }
  return folders;
}

UserFolders userFolders() { return userFolders(processEnvironment); }

}  // namespace qvl::shell
