#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvl {

// The name of the temporary file that process `pid` writes beside `file` for its write number
// `n`: the file's name (its first 200 bytes, so the suffix never makes a long name too long),
// ".", the process id, "-", the number and ".tmp", as "last.qvl.4242-7.tmp".
std::string temporaryFileName(const std::filesystem::path& file, int64_t pid, uint64_t n);

// The process id in a name made by temporaryFileName, or none for any other name: only the exact
// form, with plain decimal numbers without leading zeros and a process id above 0.
std::optional<int64_t> temporaryFileWriter(std::string_view name);

}  // namespace qvl
