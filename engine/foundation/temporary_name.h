#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qvl {

// The name of the temporary file that process `pid` writes beside `file` for its write number
// `n`: the file's name (its first 200 bytes, so the rest never makes a long name too long),
// ".quorvel-tmp-", the process id, "-" and the number, as "last.qvl.quorvel-tmp-4242-7". The
// infix is the program's own mark: a user's file or another program's temporary file (".tmp",
// "~", ".part") never carries it, so a sweep that matches it removes only what this program wrote.
std::string temporaryFileName(const std::filesystem::path& file, int64_t pid, uint64_t n);

// What a name made by temporaryFileName says: the name of the file it was written for (cut as
// temporaryFileName cuts it), the writer's process id and its write number.
struct TemporaryNameParts {
  std::string_view file;
  int64_t pid = 0;
  uint64_t n = 0;
};

// The parts of a name made by temporaryFileName, or none for any other name: only the exact form,
// with plain decimal numbers without leading zeros and a process id above 0. The parts view `name`.
std::optional<TemporaryNameParts> readTemporaryFileName(std::string_view name);

}  // namespace qvl
