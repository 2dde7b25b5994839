#include "audio/detail/codec_selection.h"

#include "audio/ac3/ac3_decoder.h"
#include "audio/detail/opus_packet_decoder.h"
#include "audio/detail/pcm_packet_decoder.h"
#include "audio/detail/platform_packet_decoder.h"
#include "media/ts/audio_frame_header.h"

namespace qvl::audio::detail {
namespace {

constexpr int32_t kMaxChannels = 255;

}  // namespace

std::unique_ptr<PacketDecoder> makePacketDecoder(const CodecParams& params, std::string& err) {
  // A damaged header can claim a billion channels; no real stream has more than 255.
  if (params.channels < 1 || params.channels > kMaxChannels || params.sampleRate < 1) {
    err = "invalid audio parameters";
    return nullptr;
  }
  switch (params.codec) {
    case Codec::pcm:
      return makePcmPacketDecoder(params, err);
    case Codec::opus:
      return makeOpusDecoder(params, err);
    case Codec::ac3:
    case Codec::eac3:
      if (ac3OwnDecoderChosen()) return makeAc3Decoder(params, err);
      return makePlatformPacketDecoder(params, err);
    case Codec::unsupported:
      err = "unsupported audio codec";
      return nullptr;
    default:
      return makePlatformPacketDecoder(params, err);
  }
}

std::vector<uint8_t> ascFromAdts(const uint8_t* header) {
  uint8_t config[2];
  media::ts::adtsAudioSpecificConfig(header, config);
  return {config[0], config[1]};
}

}  // namespace qvl::audio::detail
