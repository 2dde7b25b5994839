#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace qvl {

// Removes what writers that no longer run left behind: the temporary files named by
// temporaryFileName in `folder` and in its sub-folders `subfolders` (their direct entries),
// whose process is gone. Everything else stays: other names, folders, symbolic links, the files
// of a running process (this one's included). A sub-folder that is a symbolic link is not
// entered. Errors are ignored. Returns how many files were removed.
size_t removeStaleTemporaries(const std::filesystem::path& folder, std::initializer_list<std::string_view> subfolders);

}  // namespace qvl
