#include "audio/detail/platform_packet_decoder.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

#include "audio/detail/av_frame_planes.h"
#include "audio/detail/av_handles.h"
#include "audio/detail/av_input.h"

namespace qvl::audio::detail {
namespace {

AVCodecID codecId(Codec codec) {
  switch (codec) {
    case Codec::aac:
      return AV_CODEC_ID_AAC;
    case Codec::ac3:
      return AV_CODEC_ID_AC3;
    case Codec::eac3:
      return AV_CODEC_ID_EAC3;
    case Codec::mp2:
      return AV_CODEC_ID_MP2;
    case Codec::mp3:
      return AV_CODEC_ID_MP3;
    case Codec::alac:
      return AV_CODEC_ID_ALAC;
    default:
      return AV_CODEC_ID_NONE;
  }
}

// libavcodec's ALAC decoder reads the whole "alac" box (size, type, version and flags, then the
// 24-byte specific configuration); the containers hand over the configuration alone.
std::vector<uint8_t> alacExtradata(const std::vector<uint8_t>& config) {
  if (config.size() >= 36 && std::memcmp(config.data() + 4, "alac", 4) == 0) return config;
  std::vector<uint8_t> box = {0, 0, 0, 36, 'a', 'l', 'a', 'c', 0, 0, 0, 0};
  box.insert(box.end(), config.begin(), config.end());
  box.resize(36, 0);
  return box;
}

class PlatformPacketDecoder final : public PacketDecoder {
 public:
  PlatformPacketDecoder(AVCodecContext* context, int channels)
      : context_(context), frame_(av_frame_alloc()), packet_(av_packet_alloc()), channels_(channels) {}

  bool valid() const { return frame_ && packet_; }

  bool decode(const uint8_t* data, size_t size, std::vector<std::vector<float>>& planes) override {
    planes.resize(static_cast<size_t>(channels_));
    if (size > static_cast<size_t>(INT_MAX)) return false;
    // The packet only borrows the bytes: libavcodec copies what it keeps.
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    const int sent = avcodec_send_packet(context_.get(), packet_.get());
    packet_->data = nullptr;
    packet_->size = 0;
    // A rejected packet is an error even though it yielded nothing.
    bool ok = sent >= 0;
    for (;;) {
      const int got = avcodec_receive_frame(context_.get(), frame_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      if (got < 0) {
        ok = false;
        break;
      }
      if (!appendAvFrame(*frame_, channels_, selection_, planes)) ok = false;
      av_frame_unref(frame_.get());
    }
    return ok;
  }

  void reset() override { avcodec_flush_buffers(context_.get()); }
  void select(const ChannelSelection& selection) override { selection_ = selection; }

 private:
  CodecContextPtr context_;
  FramePtr frame_;
  PacketPtr packet_;
  int channels_;
  ChannelSelection selection_;
};

}  // namespace

std::unique_ptr<PacketDecoder> makePlatformPacketDecoder(const CodecParams& params, std::string& err) {
  const AVCodecID id = codecId(params.codec);
  if (id == AV_CODEC_ID_NONE) {
    err = "unsupported audio codec";
    return nullptr;
  }
  silenceAvLogging();
  const std::string failure = std::string("cannot decode ") + codecName(params.codec);
  const AVCodec* codec = avcodec_find_decoder(id);
  CodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!context) {
    err = failure;
    return nullptr;
  }
  context->sample_rate = params.sampleRate;
  av_channel_layout_default(&context->ch_layout, params.channels);
  context->thread_count = 1;  // runs already use one thread per file

  std::vector<uint8_t> extradata =
      params.codec == Codec::alac && !params.extradata.empty() ? alacExtradata(params.extradata) : params.extradata;
  if (!extradata.empty()) {
    context->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) {
      err = failure;
      return nullptr;
    }
    std::memcpy(context->extradata, extradata.data(), extradata.size());
    context->extradata_size = static_cast<int>(extradata.size());
  }

  // Matching wants the signal as recorded: no dynamic range compression on AC-3 and E-AC-3.
  AVDictionary* options = nullptr;
  if (params.codec == Codec::ac3 || params.codec == Codec::eac3) av_dict_set(&options, "drc_scale", "0", 0);
  const int opened = avcodec_open2(context.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    err = failure;
    return nullptr;
  }
  auto decoder = std::make_unique<PlatformPacketDecoder>(context.release(), params.channels);
  if (!decoder->valid()) {
    err = failure;
    return nullptr;
  }
  return decoder;
}

}  // namespace qvl::audio::detail
