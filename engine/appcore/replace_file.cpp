#include "appcore/replace_file.h"

#include <fstream>
#include <system_error>

namespace qvl::appcore {
namespace {

// Written, flushed and closed; true only when all three succeeded.
bool writeAll(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

bool replaceFileContents(const std::filesystem::path& file, std::string_view bytes) {
  // The system would stop reading the name at a NUL byte and write some other file.
  if (file.native().find('\0') != std::string::npos) return false;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  // A device or a pipe is written in place: a rename would put a plain file in its stead.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return writeAll(file, bytes);
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  if (!writeAll(tmp, bytes)) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  std::filesystem::rename(tmp, file, ec);
  if (!ec) return true;
  std::filesystem::remove(tmp, ec);
  return false;
}

}  // namespace qvl::appcore
