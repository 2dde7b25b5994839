#pragma once

#include <filesystem>
#include <istream>

#include "media/mp4/movie.h"

namespace qvl::media::mp4 {

// True when the file's first box type is ftyp, moov, mdat, wide, free or skip.
bool looksLikeMp4(const std::filesystem::path& path);

// Walks the top-level boxes, reads the movie box whole and parses its tracks. Media data is never
// read. Failures are in `ok` and `error`; `refused` marks a movie beyond the reader's bounds.
Movie parse(const std::filesystem::path& path);

// The same walk over an opened file (seekable from 0 to its end).
Movie parse(std::istream& in);

}  // namespace qvl::media::mp4
