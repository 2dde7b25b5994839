#pragma once

#include <memory>
#include <string>

#include "audio/detail/packet_decoder.h"

namespace qvl::audio::detail {

// Opus through the libopus multistream decoder, always at 48000 Hz. The extradata, when it holds
// an OpusHead, gives the channel count and mapping; no pre-skip or gain is applied here.
std::unique_ptr<PacketDecoder> makeOpusDecoder(const CodecParams& params, std::string& err);

}  // namespace qvl::audio::detail
