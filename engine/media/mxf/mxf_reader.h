#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "foundation/open_file.h"
#include "media/mxf/mxf_file.h"

namespace qvl::media::mxf {

// True when the engine's format detection names the file MXF: a partition pack within the first
// 64 KiB (run-in allowed) and no other container's signature at its start.
bool looksLikeMxf(const std::filesystem::path& path);

// Offset of the first partition pack key within `count` bytes; none when there is none.
std::optional<uint64_t> findPartition(const uint8_t* bytes, uint64_t count);

// Walks the file's KLV stream once; never throws for bad data (see File::ok and File::error).
File read(const std::filesystem::path& path);
File read(const std::shared_ptr<const OpenFile>& file);

}  // namespace qvl::media::mxf
