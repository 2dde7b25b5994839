// settings.json is read at every start and may be damaged or edited by hand. Loading it, saving it
// and loading the saved file again must give the same values.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "appcore/settings.h"
#include "foundation/logger.h"

namespace {

const std::filesystem::path& dataFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvl-fuzz-settings-XXXXXX").native();
    if (!::mkdtemp(pattern.data())) std::abort();
    qvl::Logger::instance().setConsoleEnabled(false);
    return std::filesystem::path(pattern);
  }();
  return folder;
}

bool sameValues(const qvl::appcore::Settings& a, const qvl::appcore::Settings& b) {
  return a.values == b.values && a.dialogs == b.dialogs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = dataFolder();
  {
    std::ofstream out(folder / "settings.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qvl::appcore::Settings loaded(folder, {});
  loaded.save();
  const qvl::appcore::Settings reloaded(folder, {});
  if (!sameValues(loaded, reloaded)) std::abort();
  return 0;
}
