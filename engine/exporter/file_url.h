#pragma once

#include <filesystem>
#include <string>

namespace qvl::exporter {

// "file://" and the absolute path's UTF-8 bytes, every byte but A-Z a-z 0-9 / - . : _ ~ written
// as %XX (upper-case hex). Made absolute against the current directory without resolving
// "." , ".." or links.
std::string fileUrl(const std::filesystem::path& file);

}  // namespace qvl::exporter
