/*
 * Builds a file URL in one pass over the path's UTF-8 bytes, so a character of several bytes
 * becomes several escapes.
 */
#include "exporter/file_url.h"

#include <cstdint>
#include <system_error>

#include "foundation/utf8_path.h"

namespace qvl::exporter {
namespace {

bool keptAsIs(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
         c == '.' || c == ':' || c == '_' || c == '~';
}

}  // namespace

std::string fileUrl(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) absolute = file;  // no current directory: the path as given
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : u8str(absolute)) {
    // Unsigned, so that the shift below gives 0 to 15; a negative char would index before the
    // table. A space, 0x20, becomes %20.
    const auto c = static_cast<uint8_t>(ch);
    if (keptAsIs(c)) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0x0F];
    }
  }
  return url;
}

}  // namespace qvl::exporter
