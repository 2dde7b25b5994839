#pragma once

#include <filesystem>
#include <string_view>

namespace qvl {

// Where a replacement failed: `open` the file could not be made in its place (no folder, no
// permission, a pipe or folder under its name), `write` its bytes could not all be written (a
// full disk).
enum class ReplaceFailure { none, open, write };

// Writes the bytes to a temporary file of this writer's own beside `file` (named by
// temporaryFileName, with this process and a number unique in it), flushes it to disk and renames
// it over `file`, only once the write and the close have both succeeded, so a failed write never
// replaces a good file and two writers never touch each other's temporary file. A symbolic link
// stays and the file it names is replaced; an existing file's permissions pass to the new one. An
// existing target that is a character device (/dev/null, /dev/full) is written in place instead;
// a pipe, socket, folder or block device is refused, never opened nor replaced. False on any
// failure, with `failure` (may be null) saying where.
bool replaceFileContents(const std::filesystem::path& file, std::string_view bytes, ReplaceFailure* failure = nullptr);

}  // namespace qvl
