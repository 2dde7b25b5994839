#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "foundation/open_file.h"

namespace qvl::media {

// The containers the engine reads itself; everything else goes to the platform.
enum class ContainerFormat { other, wave, mp4, matroska, transportStream, mxf };

// "other", "wave", "mp4", "matroska", "transport stream", "mxf"; "?" out of range.
const char* toString(ContainerFormat format);

// The head that tells them apart: 64 KiB of MXF run-in and room for a partition key.
inline constexpr size_t kFormatHeadBytes = 65'552;

// The one sniffing rule of the engine, on a file's first bytes. Signatures at the start come
// first: RIFF/RF64/BW64 with WAVE; an MP4 box type (ftyp, moov, mdat, wide, free, skip) at byte
// 4 of 12 or more; the EBML signature 1A 45 DF A3; transport-stream sync bytes three packets in
// a row, 188 or 192 bytes apart, within the first 768 bytes; then an MXF partition pack anywhere
// in the head (run-in allowed).
ContainerFormat detectFormat(const uint8_t* head, size_t size);
// The same on the first kFormatHeadBytes of the file.
ContainerFormat detectFormat(const OpenFile& file);
// The same on a path; `other` when the file cannot be opened.
ContainerFormat detectFormat(const std::filesystem::path& path);

}  // namespace qvl::media
