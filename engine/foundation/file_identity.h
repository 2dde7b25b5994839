#pragma once

#include <filesystem>

namespace qvl {

// The one spelling of the file a path names: ".", "..", doubled separators and symbolic links
// of the part that exists are resolved, so "dir/./s.qvl", "dir//s.qvl" and a linked folder give
// the same path. A path the file system cannot resolve keeps its absolute, lexically normal
// form; an empty path stays empty.
std::filesystem::path fileIdentity(const std::filesystem::path& path);

// The two paths name the same file however they are reached: two existing files are compared by
// device and inode, so a folder mounted twice or a hard link is one file; otherwise by their
// fileIdentity. Two empty paths are the same.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qvl
