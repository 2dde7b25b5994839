#include "audio/parsed_media.h"

#include "media/mp4/mp4_reader.h"
#include "media/mxf/mxf_reader.h"
#include "media/wave/bwf_reader.h"

namespace qvl::audio {

std::shared_ptr<const ParsedMedia> parseMedia(const std::filesystem::path& path) {
  auto media = std::make_shared<ParsedMedia>();
  media->path = path;
  OpenFile::Result opened = OpenFile::open(path);
  if (!opened.file) {
    media->error = std::move(opened.error);
    return media;
  }
  media->file = std::move(opened.file);
  media->format = media::detectFormat(*media->file);
  switch (media->format) {
    case media::ContainerFormat::wave:
      media->wave = media::BwfReader::read(*media->file, path);
      break;
    case media::ContainerFormat::mp4: {
      FileStream in(media->file);
      media->movie = media::mp4::parse(in);
      break;
    }
    case media::ContainerFormat::matroska:
      media->matroska = media::mkv::read(media->file);
      break;
    case media::ContainerFormat::transportStream:
      media->transport = media::ts::read(media->file);
      break;
    case media::ContainerFormat::mxf:
      media->mxf = media::mxf::read(media->file);
      break;
    case media::ContainerFormat::other:
      break;
  }
  return media;
}

}  // namespace qvl::audio
