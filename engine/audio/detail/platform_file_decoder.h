#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_desc.h"
#include "audio/stream_listing.h"
#include "foundation/rational.h"

namespace qvl::audio::detail {

// Opens stream `index` (a negative index takes the first usable audio stream). Stream sample 0
// is the first real sample after any encoder delay.
std::unique_ptr<AudioDecoder> openPlatform(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                           std::string& err);

}  // namespace qvl::audio::detail
