/*
 * Builds a libopus multistream decoder and turns its interleaved float output into one plane per
 * channel. makeOpusDecoder takes the channel count, stream counts and mapping from the extradata
 * header when it is usable, else from the parameters, and hands the created decoder to
 * OpusPacketDecoder, which owns it from then on. Every packet passes through one scratch buffer
 * sized up front for the longest packet. Channel selection is not overridden here, so all channels
 * are converted.
 */
#include "audio/detail/opus_packet_decoder.h"

#include <climits>

#include <opus/opus_multistream.h>

namespace qvl::audio::detail {
namespace {

constexpr int kMaxPacketSamples = 5760;  // 120 ms at 48 kHz, the longest Opus packet

struct OpusDecoderDeleter {
  void operator()(OpusMSDecoder* d) const { opus_multistream_decoder_destroy(d); }
};

class OpusPacketDecoder final : public PacketDecoder {
 public:
  OpusPacketDecoder(int channels, OpusMSDecoder* decoder)
      : channels_(channels), decoder_(decoder), scratch_(static_cast<size_t>(channels) * kMaxPacketSamples) {}

  bool decode(const uint8_t* data, size_t size, std::vector<std::vector<float>>& planes) override {
    if (size > static_cast<size_t>(INT_MAX)) return false;
    const int n = opus_multistream_decode_float(decoder_.get(), data, static_cast<opus_int32>(size), scratch_.data(),
                                                kMaxPacketSamples, 0);
    // Returning before the resize leaves `planes` as the caller passed it.
    if (n < 0) return false;
    planes.resize(static_cast<size_t>(channels_));
    for (int c = 0; c < channels_; ++c) {
      std::vector<float>& plane = planes[static_cast<size_t>(c)];
      const size_t base = plane.size();
      plane.resize(base + static_cast<size_t>(n));
      for (int j = 0; j < n; ++j)
        plane[base + static_cast<size_t>(j)] = scratch_[static_cast<size_t>(j * channels_ + c)];
    }
    return true;
  }

  void reset() override { opus_multistream_decoder_ctl(decoder_.get(), OPUS_RESET_STATE); }

 private:
  int channels_;
  std::unique_ptr<OpusMSDecoder, OpusDecoderDeleter> decoder_;
  std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<PacketDecoder> makeOpusDecoder(const CodecParams& params, std::string& err) {
  const std::vector<uint8_t>& head = params.extradata;
  int channels = 0;
  int streams = 1;
  int coupled = 0;
  // The default for one or two channels; libopus reads one entry per channel, so mono uses only
  // the first.
  std::vector<unsigned char> mapping = {0, 1};

  if (head.size() >= 19 && head[8] != 0) {
    const int n = head[9];
    // The mapping table ends at byte 21 + n, so six channels need at least 27 bytes. Without a
    // complete table only one or two channels are accepted.
    if (head[18] != 0 && head.size() >= static_cast<size_t>(n) + 21) {
      streams = head[19];
      coupled = head[20];
      mapping.assign(head.begin() + 21, head.begin() + 21 + n);
    } else if (n > 2) {
      err = "Opus: unsupported channel mapping";
      return nullptr;
    } else {
      // Two channels form one coupled stream; a single channel is an uncoupled one.
      coupled = n == 2 ? 1 : 0;
    }
    channels = n;
  } else {
    if (params.channels > 2) {
      err = "Opus: missing header";
      return nullptr;
    }
    channels = params.channels;
    coupled = channels >= 2 ? 1 : 0;
  }

  int error = OPUS_OK;
  OpusMSDecoder* decoder = opus_multistream_decoder_create(48000, channels, streams, coupled, mapping.data(), &error);
  if (decoder == nullptr || error != OPUS_OK) {
    if (decoder != nullptr) opus_multistream_decoder_destroy(decoder);
    err = "Opus decoder failed";
    return nullptr;
  }
  return std::make_unique<OpusPacketDecoder>(channels, decoder);
}

}  // namespace qvl::audio::detail
