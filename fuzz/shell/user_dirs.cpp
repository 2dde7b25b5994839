// user-dirs.dirs is the user's own file, written by any tool: whatever it holds, the Documents
// folder found is absolute or none.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/user_folders.h"

namespace {

namespace fs = std::filesystem;

// A made-up home: the data folder must follow from it whatever user-dirs.dirs says.
const fs::path kHome = "/fuzz-home";

// One folder per process, removed at exit; never destroyed before that.
const fs::path& configFolder() {
  static const fs::path* folder = [] {
    auto* path = new fs::path(fs::temp_directory_path() / ("qvl-fuzz-user-dirs-" + std::to_string(::getpid())));
    fs::create_directories(*path);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(configFolder(), ignored);
    });
    return path;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(configFolder() / "user-dirs.dirs", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto environment = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return kHome.native();
    if (name == "XDG_CONFIG_HOME") return configFolder().native();
    return std::nullopt;
  };
  const qvl::shell::UserFolders folders = qvl::shell::userFolders(environment);
  if (folders.data != kHome / ".local/share/Vantrel/Quorvel") __builtin_trap();
  if (folders.documents && !folders.documents->is_absolute()) __builtin_trap();
  return 0;
}
