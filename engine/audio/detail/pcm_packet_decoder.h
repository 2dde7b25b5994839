#pragma once

#include <memory>
#include <string>

#include "audio/detail/packet_decoder.h"

namespace qvl::audio::detail {

// Interleaved integer (8, 16, 24, 32 bit) or float (32, 64 bit) PCM packets, either byte order.
// Other widths are refused with "unsupported PCM": they have no conversion.
std::unique_ptr<PacketDecoder> makePcmPacketDecoder(const CodecParams& params, std::string& err);

}  // namespace qvl::audio::detail
