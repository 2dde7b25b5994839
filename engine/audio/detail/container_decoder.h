#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_desc.h"
#include "audio/parsed_media.h"

namespace qvl::audio::detail {

// Opens audio stream `index` (as listContainer numbers it; negative: the first listed) of an
// MP4/MOV, Matroska/WebM or transport-stream file. `handled` tells the caller whether the engine
// took charge of the file (then no other opener is tried), also when opening failed with `err`.
std::unique_ptr<AudioDecoder> openContainer(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                            std::string& err, bool& handled);
// The same on a file already parsed: the decoder shares the parse and the open file.
std::unique_ptr<AudioDecoder> openContainer(const std::shared_ptr<const ParsedMedia>& media, int index,
                                            AudioStreamDesc& desc, std::string& err, bool& handled);

}  // namespace qvl::audio::detail
