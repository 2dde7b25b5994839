/*
 * Splits packets of packed PCM into float planes through appendPcm. makePcmPacketDecoder settles
 * the sample format once, and each packet is then converted on its own with the latest channel
 * selection.
 */
#include "audio/detail/pcm_packet_decoder.h"

#include "audio/detail/pcm_convert.h"

namespace qvl::audio::detail {
namespace {

// Stateless: each packet is whole frames of interleaved samples.
class PcmPacketDecoder final : public PacketDecoder {
 public:
  // Frames are taken as packed without gaps: two 24-bit channels make 6 bytes, so a 20-byte packet
  // yields 3 frames.
  PcmPacketDecoder(const CodecParams& params, PcmFormat format)
      : params_(params), format_(format), frameBytes_(static_cast<size_t>(params.bits / 8 * params.channels)) {}

  bool decode(const uint8_t* data, size_t size, std::vector<std::vector<float>>& planes) override {
    // Done even for a packet too short for one frame: empty planes and true mean no output yet,
    // not a failure.
    planes.resize(static_cast<size_t>(params_.channels));
    const size_t frames = size / frameBytes_;  // bytes past the last whole frame are ignored
    if (frames > 0) appendPcm(data, frames, frameBytes_, format_, params_.bigEndian, selection_, planes);
    return true;
  }

  void reset() override {}
  void select(const ChannelSelection& selection) override { selection_ = selection; }

 private:
  CodecParams params_;
  PcmFormat format_;
  size_t frameBytes_;
  ChannelSelection selection_;
};

}  // namespace

std::unique_ptr<PacketDecoder> makePcmPacketDecoder(const CodecParams& params, std::string& err) {
  const auto format = pcmFormat(params.bits, params.isFloat, params.signedBytes);
  if (!format) {
    err = "unsupported PCM";
    return nullptr;
  }
  return std::make_unique<PcmPacketDecoder>(params, *format);
}

}  // namespace qvl::audio::detail
