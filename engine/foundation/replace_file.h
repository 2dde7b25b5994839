#pragma once

#include <filesystem>
#include <string_view>

namespace qvl {

// Where a replacement failed: `open` the file could not be made in its place (no folder, no
// permission, a pipe or folder under its name), `write` its bytes could not all be written (a
// full disk).
enum class ReplaceFailure { none, open, write };

// Writes the bytes to `file` + ".tmp" and renames that over `file`, only once the write and the
// close have both succeeded, so a failed write never replaces a good file. An existing target that
// is a character device (/dev/null, /dev/full) is written in place instead; a pipe, socket, folder
// or block device is refused, never opened nor replaced. False on any failure, with `failure`
// (may be null) saying where.
bool replaceFileContents(const std::filesystem::path& file, std::string_view bytes, ReplaceFailure* failure = nullptr);

}  // namespace qvl
