#include "audio/detail/platform_file_decoder.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include "audio/detail/av_frame_planes.h"
#include "audio/detail/av_handles.h"
#include "audio/detail/av_input.h"
#include "audio/mp3_gapless.h"
#include "foundation/channel_layout.h"
#include "foundation/rational.h"

namespace qvl::audio::detail {
namespace {

// MPEG audio Layer III synthesis delays its output by this many samples beyond the encoder delay
// the LAME header records.
constexpr int64_t kMp3DecoderDelay = 529;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

Rational toRational(AVRational r) { return {r.num, r.den}; }

std::string codecWord(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP2:
      return "mp2";
    case AV_CODEC_ID_MP3:
      return "mp3";
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_AAC_LATM:
      return "aac";
    case AV_CODEC_ID_AC3:
      return "ac3";
    case AV_CODEC_ID_EAC3:
      return "eac3";
    case AV_CODEC_ID_ALAC:
      return "alac";
    case AV_CODEC_ID_FLAC:
      return "flac";
    case AV_CODEC_ID_OPUS:
      return "opus";
    default:
      break;
  }
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  if (descriptor && std::string_view(descriptor->name).starts_with("pcm_")) return "pcm";
  return avcodec_get_name(id);
}

// Demuxers whose seeks land on a position estimated from the bit rate, with a time stamp to
// match: their timestamps after a seek are only exact once an index of the real packet
// positions exists.
bool seeksByEstimate(const AVFormatContext& input) {
  const std::string_view name = input.iformat->name;
  return name == "mp3" || name == "aac" || name == "ac3" || name == "eac3" || name == "mp2";
}

// Moves the input to the last packet of the stream at or before `ts`. A target before the
// stream's first packet has none (an FLV written as a stream, whose sound starts late, has no
// packet at time 0): the first packet after it is taken.
bool seekStream(AVFormatContext& input, int stream, int64_t ts) {
  return av_seek_frame(&input, stream, ts, AVSEEK_FLAG_BACKWARD) >= 0 || av_seek_frame(&input, stream, ts, 0) >= 0;
}

// Where a packet starts in the file and its exact time stamp, from a reading from the start.
struct IndexEntry {
  int64_t pos;
  int64_t pts;
};
constexpr size_t kIndexStride = 4;  // one entry per this many packets keeps the index small

// The end of the stream in samples. A length the container only estimated from the bit rate is
// not trusted: the packets are counted. When a decoder is being opened (`index` given) on a
// stream that seeks by estimate, the packets are walked anyway to record their exact positions.
int64_t streamEndSamples(AVFormatContext& input, const AVStream& stream, int sampleRate,
                         std::vector<IndexEntry>* index) {
  const Rational timeBase = toRational(stream.time_base);
  const Rational perSample(1, sampleRate);
  const bool estimated = input.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
  const bool needIndex = index != nullptr && seeksByEstimate(input);
  if (!estimated && !needIndex && stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
    // An MP3's start time is the decoder delay libavformat skips, while its duration (from the
    // Xing frame count) already runs from the first packet.
    const bool mp3 = stream.codecpar->codec_id == AV_CODEC_ID_MP3;
    const int64_t start = stream.start_time == AV_NOPTS_VALUE || mp3 ? 0 : stream.start_time;
    return Rational::rescale(start + stream.duration, timeBase, perSample, Rounding::nearest);
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet || !seekStream(input, stream.index, 0)) return -1;
  int64_t end = -1;
  size_t count = 0;
  while (av_read_frame(&input, packet.get()) >= 0) {
    if (packet->stream_index == stream.index && packet->pts != AV_NOPTS_VALUE) {
      end = std::max(end, Rational::rescale(packet->pts + std::max<int64_t>(packet->duration, 0), timeBase, perSample,
                                            Rounding::nearest));
      if (needIndex && packet->pos >= 0 && count++ % kIndexStride == 0) index->push_back({packet->pos, packet->pts});
    }
    av_packet_unref(packet.get());
  }
  seekStream(input, stream.index, 0);
  return end;
}

// Where stream sample 0 lies in the decoder's output, and how much of the stream's span is
// encoder delay and padding rather than audio.
struct Padding {
  int64_t delay = 0;  // decoder output samples before stream sample 0
  int64_t trim = 0;   // samples of the span that are not audio
};

Padding paddingOf(const std::filesystem::path& path, const AVStream& stream) {
  if (stream.codecpar->codec_id == AV_CODEC_ID_MP3) {
    const Mp3Gapless gapless = readMp3Gapless(path);
    if (!gapless.found) return {};
    return {gapless.delay + kMp3DecoderDelay, int64_t{gapless.delay} + gapless.padding};
  }
  // The decoder itself drops the encoder delay it is told of (Opus pre-skip, for one).
  return {0, std::max(stream.codecpar->initial_padding, 0)};
}

bool positive(AVRational r) { return r.num > 0 && r.den > 0; }

// Positions come from files: out-of-range values saturate instead of overflowing.
int64_t saturated(__int128 value) { return static_cast<int64_t>(std::clamp<__int128>(value, INT64_MIN, INT64_MAX)); }

bool isPicture(const AVStream& stream) {
  const AVCodecParameters& par = *stream.codecpar;
  return par.codec_type == AVMEDIA_TYPE_VIDEO && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
         par.width > 0 && par.height > 0;
}

// The file's start in seconds: where its earliest audio or video stream begins (an audio stream
// at its sample 0, after the decoder delay an MP3's start time includes), never below 0: codec
// delay before 0 is dropped by the decoders, not a start.
Rational fileStart(const AVFormatContext& input, const std::filesystem::path& path) {
  std::optional<Rational> earliest;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream& stream = *input.streams[i];
    const bool audio = stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream.codecpar->sample_rate > 0;
    if ((!audio && !isPicture(stream)) || stream.start_time == AV_NOPTS_VALUE || !positive(stream.time_base)) continue;
    Rational start = Rational(stream.start_time, 1) * toRational(stream.time_base);
    if (audio) start = start - Rational(paddingOf(path, stream).delay, stream.codecpar->sample_rate);
    if (!earliest || start < *earliest) earliest = start;
  }
  return earliest && *earliest > Rational(0, 1) ? *earliest : Rational(0, 1);
}

// A time in seconds as samples at `rate`, nearest.
int64_t toSamples(Rational seconds, int rate) {
  return Rational::rescale(seconds.num, Rational(1, seconds.den), Rational(1, rate), Rounding::nearest);
}

// Describes an audio stream, its length counted from `origin`; false when it has no usable rate
// or channels.
bool describe(AVFormatContext& input, const AVStream& stream, int index, const Padding& padding, Rational origin,
              AudioStreamDesc& desc, std::vector<IndexEntry>* seekIndex) {
  const AVCodecParameters& par = *stream.codecpar;
  const int32_t rate = par.sample_rate;
  if (rate <= 0 || par.ch_layout.nb_channels <= 0) return false;
  const int64_t end = streamEndSamples(input, stream, rate, seekIndex);
  const int64_t length = saturated(__int128{end} - padding.trim - toSamples(origin, rate));
  desc = describeStream(index, codecWord(par.codec_id), rate, par.ch_layout.nb_channels,
                        positive(stream.time_base) ? toRational(stream.time_base) : Rational(1, rate),
                        end >= 0 ? std::max<int64_t>(length, 0) : desc.length);
  return true;
}

// Describes a video stream; none for a cover picture or a stream without a picture size.
std::optional<PlatformVideoDesc> describeVideo(const AVFormatContext& input, const AVStream& stream, int index) {
  const AVCodecParameters& par = *stream.codecpar;
  if (!isPicture(stream)) return {};
  PlatformVideoDesc desc;
  desc.index = index;
  desc.codec = avcodec_get_name(par.codec_id);
  desc.width = par.width;
  desc.height = par.height;
  if (positive(stream.avg_frame_rate))
    desc.frameRate = toRational(stream.avg_frame_rate);
  else if (positive(stream.r_frame_rate))
    desc.frameRate = toRational(stream.r_frame_rate);
  desc.timeBase = positive(stream.time_base) ? toRational(stream.time_base) : Rational(0, 1);
  if (positive(stream.time_base) && stream.start_time != AV_NOPTS_VALUE) desc.startTs = stream.start_time;
  const bool estimated = input.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
  if (!estimated && positive(stream.time_base) && stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
    desc.durationTs = stream.duration;
  if (stream.nb_frames > 0) desc.frameCount = stream.nb_frames;
  return desc;
}

class PlatformDecoder final : public AudioDecoder {
 public:
  PlatformDecoder(AvInput input, int streamIndex, const AudioStreamDesc& desc, int64_t delay, int64_t origin,
                  std::vector<IndexEntry> seekIndex)
      : input_(std::move(input)),
        stream_(input_->streams[streamIndex]),
        sampleRate_(desc.sampleRate),
        channels_(desc.channels),
        length_(desc.length),
        delay_(delay),
        origin_(origin),
        frame_(av_frame_alloc()),
        packet_(av_packet_alloc()),
        seekIndex_(std::move(seekIndex)) {}

  bool open(std::string& err) {
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    context_.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context_ || !frame_ || !packet_ || avcodec_parameters_to_context(context_.get(), stream_->codecpar) < 0) {
      err = "Cannot decode this audio";
      return false;
    }
    context_->thread_count = 1;
    context_->pkt_timebase = stream_->time_base;
    if (avcodec_open2(context_.get(), codec, nullptr) < 0) {
      err = "Cannot decode this audio";
      return false;
    }
    return true;
  }

  int32_t next(DecodedBlock& out, const CancellationToken* token) override {
    for (;;) {
      if (isCancelled(token)) return kReadCancelled;
      const int got = avcodec_receive_frame(context_.get(), frame_.get());
      if (got >= 0) {
        deliver(out);
        av_frame_unref(frame_.get());
        return kReadData;
      }
      if (got == AVERROR_EOF) return kReadEnd;
      // Some decoders (FLAC) report a damaged packet here rather than when it is sent; the
      // packet is dropped either way, so it is skipped like one refused when sent.
      if (got == AVERROR_INVALIDDATA && !draining_) {
        ++decodeErrors;
        continue;
      }
      if (got != AVERROR(EAGAIN)) {
        error = avError(got);
        return kReadError;
      }
      if (const int32_t status = feed(); status != kReadData) return status;
    }
  }

  bool seek(int64_t sample) override {
    // Beyond a known end there is nothing to find: the target is kept where its time stamp fits.
    sample = std::max<int64_t>(sample, 0);
    if (length_ >= 0) sample = std::min(sample, length_);
    // A demuxer that cannot find the target is read from the start, which always reaches it.
    if (!seekTo(timestampOf(sample))) {
      if (sample == 0 || !seekTo(timestampOf(0))) return false;
      sample = 0;
    }
    avcodec_flush_buffers(context_.get());
    draining_ = false;
    anchored_ = false;
    position_ = sample;
    return true;
  }

 private:
  // The stream's time stamp of stream sample `sample`.
  int64_t timestampOf(int64_t sample) const {
    const int64_t target = saturated(__int128{sample} + delay_ + origin_);
    return Rational::rescale(target, Rational(1, sampleRate_), toRational(stream_->time_base), Rounding::nearest);
  }

  bool seekTo(int64_t ts) {
    retimeFrom_ = AV_NOPTS_VALUE;
    // Start a few packets early: decoders need the preceding packets (bit reservoir, overlap).
    constexpr size_t kPrerollEntries = 2;
    // Containers whose time stamps stay exact after a seek need no index of our own.
    if (seekIndex_.empty()) return seekStream(*input_, stream_->index, ts);
    const auto after = std::upper_bound(seekIndex_.begin(), seekIndex_.end(), ts,
                                        [](int64_t t, const IndexEntry& e) { return t < e.pts; });
    const size_t at = static_cast<size_t>(after - seekIndex_.begin());
    if (at <= kPrerollEntries) return av_seek_frame(input_.get(), stream_->index, 0, AVSEEK_FLAG_BACKWARD) >= 0;
    // The demuxer would stamp packets after a byte seek with an estimate: stamp them ourselves
    // from the exact time of the indexed packet.
    const IndexEntry& entry = seekIndex_[at - 1 - kPrerollEntries];
    if (av_seek_frame(input_.get(), stream_->index, entry.pos, AVSEEK_FLAG_BYTE) < 0) return false;
    retimeFrom_ = entry.pts;
    return true;
  }

  // Hands the decoder the next packet of our stream, or the end of the stream.
  int32_t feed() {
    if (draining_) return kReadEnd;
    for (;;) {
      const int read = av_read_frame(input_.get(), packet_.get());
      if (read == AVERROR_EOF) {
        draining_ = true;
        avcodec_send_packet(context_.get(), nullptr);
        return kReadData;
      }
      if (read < 0) {
        // A read failure mid-file is an error, not a shorter file.
        error = avError(read);
        return kReadError;
      }
      if (packet_->stream_index != stream_->index) {
        av_packet_unref(packet_.get());
        continue;
      }
      if (retimeFrom_ != AV_NOPTS_VALUE) {
        packet_->pts = packet_->dts = retimeFrom_;
        retimeFrom_ += packet_->duration;
      }
      const int sent = avcodec_send_packet(context_.get(), packet_.get());
      av_packet_unref(packet_.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) ++decodeErrors;  // a damaged packet is skipped
      return kReadData;
    }
  }

  // Blocks follow each other by their decoded length: only the first timed block after opening
  // or seeking is placed by its time stamp. Container stamps need not agree with what the decoder
  // makes of the packets (Ogg granules, damaged pages), and ffmpeg's own decode ignores them too.
  void deliver(DecodedBlock& out) {
    const int64_t n = frame_->nb_samples;
    const int64_t pts = frame_->best_effort_timestamp;
    int64_t start = position_;
    if (!anchored_ && pts != AV_NOPTS_VALUE) {
      start = saturated(__int128{Rational::rescale(pts, toRational(stream_->time_base), Rational(1, sampleRate_),
                                                   Rounding::nearest)} -
                        delay_ - origin_);
      anchored_ = true;
    }
    // Samples before stream sample 0 are encoder delay.
    const int64_t cut = start < 0 ? std::min(n, -start) : 0;
    for (auto& plane : out.planes) plane.clear();  // appended to, their buffers kept
    if (!appendAvFrame(*frame_, channels_, selection_, out.planes)) {
      ++decodeErrors;
      out.planes.assign(static_cast<size_t>(channels_), std::vector<float>(static_cast<size_t>(n), 0.0f));
    }
    if (cut > 0)
      for (auto& plane : out.planes)
        plane.erase(plane.begin(), plane.begin() + std::min<int64_t>(cut, static_cast<int64_t>(plane.size())));
    out.start = start + cut;
    out.frames = static_cast<int32_t>(n - cut);
    position_ = saturated(__int128{out.start} + out.frames);
  }

  AvInput input_;
  AVStream* stream_;
  int sampleRate_;
  int channels_;
  int64_t length_;  // -1 when unknown
  int64_t delay_;
  int64_t origin_;  // the file's start in samples
  CodecContextPtr context_;
  FramePtr frame_;
  PacketPtr packet_;
  std::vector<IndexEntry> seekIndex_;    // exact packet times for streams that seek by estimate
  int64_t retimeFrom_ = AV_NOPTS_VALUE;  // time of the next packet after a byte seek
  int64_t position_ = 0;                 // where the next block starts
  bool anchored_ = false;                // a block's time stamp has set position_ since opening or seeking
  bool draining_ = false;
};

}  // namespace

}  // namespace qvl::audio::detail

namespace qvl::audio {
using namespace detail;

PlatformStreams listPlatformStreams(const std::filesystem::path& path, std::string* err) {
  std::string openError;
  AvInput input = openAvInput(path, openError);
  if (!input) {
    if (err) *err = openError;
    return {};
  }
  PlatformStreams result;
  result.start = fileStart(*input, path);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream& stream = *input->streams[i];
    const int index = static_cast<int>(i);
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      if (auto video = describeVideo(*input, stream, index)) result.video.push_back(std::move(*video));
      continue;
    }
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    PlatformAudioDesc audio;
    if (!describe(*input, stream, index, paddingOf(path, stream), result.start, audio.desc, nullptr)) continue;
    if (stream.start_time != AV_NOPTS_VALUE && positive(stream.time_base)) audio.startTs = stream.start_time;
    result.audio.push_back(std::move(audio));
  }
  return result;
}

std::vector<AudioStreamDesc> listPlatform(const std::filesystem::path& path, std::string* err) {
  std::vector<AudioStreamDesc> list;
  for (PlatformAudioDesc& audio : listPlatformStreams(path, err).audio) list.push_back(std::move(audio.desc));
  return list;
}

}  // namespace qvl::audio

namespace qvl::audio::detail {

std::unique_ptr<AudioDecoder> openPlatform(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                           std::string& err) {
  AvInput input = openAvInput(path, err);
  if (!input) return nullptr;
  const Rational origin = fileStart(*input, path);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream& stream = *input->streams[i];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (index >= 0 && static_cast<int>(i) != index) continue;
    const Padding padding = paddingOf(path, stream);
    AudioStreamDesc described;
    std::vector<IndexEntry> seekIndex;
    if (!describe(*input, stream, static_cast<int>(i), padding, origin, described, &seekIndex)) continue;
    auto decoder = std::make_unique<PlatformDecoder>(std::move(input), static_cast<int>(i), described, padding.delay,
                                                     toSamples(origin, described.sampleRate), std::move(seekIndex));
    if (!decoder->open(err)) return nullptr;
    desc = described;
    return decoder;
  }
  err = "No audio stream";
  return nullptr;
}

}  // namespace qvl::audio::detail

namespace qvl::audio {

std::string platformName() {
  int major = 0;
  int minor = 0;
  std::sscanf(av_version_info(), "%d.%d", &major, &minor);
  int sysMajor = 0;
  int sysMinor = 0;
  utsname name{};
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d", &sysMajor, &sysMinor);
  return "FFmpeg " + std::to_string(major) + "." + std::to_string(minor) + ", Linux " + std::to_string(sysMajor) + "." +
         std::to_string(sysMinor);
}

}  // namespace qvl::audio
