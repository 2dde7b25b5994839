#pragma once

#include <filesystem>
#include <string>

namespace qvl {

// Why `path` cannot be read as a file, or empty when it is a regular file this process may open.
// Looks without blocking: a FIFO, device or socket named like media is refused before anyone
// reads it. Texts: "File does not exist or is not a regular file", "Permission denied", or
// "Cannot open: <system reason>".
std::string regularFileError(const std::filesystem::path& path);

}  // namespace qvl
