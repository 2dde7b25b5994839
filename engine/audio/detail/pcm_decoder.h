#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_desc.h"
#include "audio/stream_listing.h"
#include "media/mxf/mxf_file.h"

namespace qvl::audio::detail {

// Opens the one PCM stream (index 0) of a WAVE, RF64 or BW64 file. Returns nothing with `err`
// untouched when the file is not a PCM WAVE file this opener takes; "Cannot open" when it is
// but cannot be read.
std::unique_ptr<AudioDecoder> openWav(const std::filesystem::path& path, AudioStreamDesc& desc,
                                      std::string& err);

// Opens the sound track of an MXF file whose listed index is `index` (the first when negative).
// Errors: "Cannot open: <reader text>", "No audio stream", "Cannot open".
std::unique_ptr<AudioDecoder> openMxf(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                      std::string& err);

}  // namespace qvl::audio::detail
