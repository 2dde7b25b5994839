#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/open_file.h"
#include "media/container_format.h"
#include "media/mkv/matroska_file.h"
#include "media/mp4/movie.h"
#include "media/mxf/mxf_file.h"
#include "media/ts/ts_file.h"
#include "media/wave/bwf_metadata.h"

namespace qvl::audio {

// One media file opened, identified and parsed once. Listing its streams and opening readers on
// it parse nothing again, and every reader of it reads through the one open file. Read-only once
// made; readers keep it alive while they need it.
struct ParsedMedia {
  std::filesystem::path path;
  std::shared_ptr<const OpenFile> file;  // null when the file was refused
  std::string error;                     // why it was refused
  media::ContainerFormat format = media::ContainerFormat::other;
  // The parse of the detected container; none for the platform's files.
  std::optional<media::BwfMetadata> wave;
  std::optional<media::mp4::Movie> movie;
  std::optional<media::mkv::File> matroska;
  std::optional<media::ts::File> transport;
  std::optional<media::mxf::File> mxf;
};

// Opens the file (refusing anything but a regular file), detects its container and parses it.
std::shared_ptr<const ParsedMedia> parseMedia(const std::filesystem::path& path);

}  // namespace qvl::audio
