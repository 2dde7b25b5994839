#pragma once

#include <memory>
#include <string>

#include "audio/detail/packet_decoder.h"

namespace qvl::audio::detail {

// AAC, MP2, MP3, ALAC, AC-3 and E-AC-3 packets through the platform's decoders (libavcodec),
// one packet in, the frames it yields appended as float planes. Other codecs are refused with
// "unsupported audio codec"; a decoder the platform cannot open with "cannot decode <codec>".
std::unique_ptr<PacketDecoder> makePlatformPacketDecoder(const CodecParams& params, std::string& err);

}  // namespace qvl::audio::detail
