#include "appcore/replace_file.h"

#include <fstream>
#include <system_error>

namespace qvl::appcore {

bool replaceFileContents(const std::filesystem::path& file, std::string_view bytes) {
  // The system would stop reading the name at a NUL byte and write some other file.
  if (file.native().find('\0') != std::string::npos) return false;
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::error_code ec;
  if (out.fail()) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  std::filesystem::rename(tmp, file, ec);
  return !ec;
}

}  // namespace qvl::appcore
