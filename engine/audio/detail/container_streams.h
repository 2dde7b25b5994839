#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_stream_desc.h"
#include "audio/detail/packet_decoder.h"
#include "audio/parsed_media.h"
#include "audio/stream_listing.h"
#include "media/mkv/matroska_file.h"
#include "media/mp4/movie.h"
#include "media/ts/ts_file.h"

namespace qvl::audio::detail {

// The decodable audio streams of an MP4/MOV, Matroska/WebM or transport-stream file. `handled`
// says whether the engine takes charge of the file: every Matroska or transport-stream file, an
// MP4 file when audio is listed in it or when its reader refuses it as beyond its bounds.
// "Cannot open: <reader's error>" goes to `err` (when given) for a file its reader refuses.
std::vector<AudioStreamDesc> listContainer(const std::filesystem::path& path, std::string* err, bool& handled);
// The same on a file already parsed.
std::vector<AudioStreamDesc> listContainer(const ParsedMedia& media, std::string* err, bool& handled);

// A track's or stream's codec parameters. For MP4, `second` says that contiguous samples are
// joined into larger packets (PCM); no value for a sample entry the engine cannot describe.
std::optional<std::pair<CodecParams, bool>> mp4Params(const media::mp4::Track& track);
CodecParams mkvParams(const media::mkv::Track& track);
CodecParams tsParams(const media::ts::Stream& stream);

}  // namespace qvl::audio::detail
