#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace qvl {

// Removes what writers of this program that no longer run left behind: the regular files named
// by temporaryFileName whose process is gone. In each of the sub-folders `subfolders` of `folder`
// (the program's own, entered only when they are real folders, never through a link) every such
// file goes; in `folder` itself, which may be a user's folder, only those written for one of the
// files named in `files`. Everything else stays: other names, folders, symbolic links, the files
// of a running process (this one's included). Errors are ignored. Returns how many files went.
size_t removeStaleTemporaries(const std::filesystem::path& folder, std::initializer_list<std::string_view> files,
                              std::initializer_list<std::string_view> subfolders);

}  // namespace qvl
