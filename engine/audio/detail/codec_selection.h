#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/detail/packet_decoder.h"

namespace qvl::audio::detail {

// The packet decoder for a stream's codec parameters, or empty with `err` set
// ("invalid audio parameters", "unsupported PCM", "unsupported audio codec", or the chosen
// factory's own text).
std::unique_ptr<PacketDecoder> makePacketDecoder(const CodecParams& params, std::string& err);

// The two-byte MPEG-4 AudioSpecificConfig of an ADTS header (at least 4 readable bytes).
// Nothing is validated.
std::vector<uint8_t> ascFromAdts(const uint8_t* header);

}  // namespace qvl::audio::detail
