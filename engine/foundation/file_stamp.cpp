#include "foundation/file_stamp.h"

#include <system_error>

namespace qvl {

std::optional<FileStamp> fileStamp(const std::filesystem::path& file) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, error);
  if (error) return std::nullopt;
  return FileStamp{size, static_cast<int64_t>(modified.time_since_epoch().count())};
}

}  // namespace qvl
