#pragma once

#include <filesystem>
#include <string_view>

namespace qvl::appcore {

// Writes the bytes to `file` + ".tmp" and renames that over `file`, only once the write and the
// close have both succeeded, so a failed write never replaces a good file. An existing target that
// is a character device (/dev/null, /dev/full) is written in place instead; a pipe, socket, folder
// or block device is refused, never opened nor replaced. False on any failure.
bool replaceFileContents(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qvl::appcore
