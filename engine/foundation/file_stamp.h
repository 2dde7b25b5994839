#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace qvl {

// A file's size and last modification time as the file system states them. Two equal stamps
// taken at different times say the file was not rewritten in between, to the resolution of the
// file system's clock.
struct FileStamp {
  uintmax_t size = 0;
  int64_t modified = 0;  // ticks of the file clock

  bool operator==(const FileStamp&) const = default;
};

// Nothing when the file cannot be looked at.
std::optional<FileStamp> fileStamp(const std::filesystem::path& file);

}  // namespace qvl
