#include "audio/detail/container_decoder.h"

#include <algorithm>

#include "audio/detail/codec_selection.h"
#include "audio/detail/container_streams.h"
#include "audio/detail/frame_decoder.h"
#include "media/mkv/packet_reader.h"
#include "media/mp4/mp4_reader.h"
#include "media/mp4/packet_iterator.h"
#include "media/ts/audio_frame_reader.h"

namespace qvl::audio::detail {
namespace {

const Rational kNanosecond(1, 1000000000);
const Rational kMpegTick(1, 90000);

// A count of nanoseconds a file states, held at the 64-bit range.
int64_t nanoseconds(uint64_t value) { return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)); }

constexpr uint64_t kWindowBytes = 0x40000;  // packets inside the window cost no file access
// No codec packet comes near this (joined PCM packets are about 1 MiB); a damaged table that
// claims a multi-gigabyte sample is read no further, so one packet cannot take gigabytes.
constexpr uint64_t kMaxPacketBytes = 16 << 20;

class Mp4Decoder final : public FrameDecoder {
 public:
  Mp4Decoder(std::unique_ptr<PacketDecoder> packetDecoder, int32_t channels, std::shared_ptr<const OpenFile> file,
             std::vector<media::mp4::Packet> packets)
      : FrameDecoder(std::move(packetDecoder), channels), file_(std::move(file), 0), packets_(std::move(packets)) {}

  bool seek(int64_t position) override {
    const auto after = std::find_if(packets_.begin(), packets_.end(),
                                    [position](const media::mp4::Packet& p) { return p.pts > position; });
    cursor_ = after == packets_.begin() ? 0 : static_cast<size_t>(after - packets_.begin()) - 1;
    afterSeek();
    return true;
  }

 protected:
  bool readFrame(std::vector<uint8_t>& bytes, std::optional<int64_t>& pts, int64_t& /*padding*/) override {
    if (cursor_ >= packets_.size()) return false;
    const media::mp4::Packet& p = packets_[cursor_++];
    if (p.offset < windowOffset_ || p.offset + p.size > windowOffset_ + window_.size()) refill(p);
    if (p.offset >= windowOffset_ && p.offset < windowOffset_ + window_.size()) {
      const size_t from = static_cast<size_t>(p.offset - windowOffset_);
      const size_t count = static_cast<size_t>(std::min<uint64_t>(p.size, window_.size() - from));
      bytes.assign(window_.begin() + static_cast<ptrdiff_t>(from),
                   window_.begin() + static_cast<ptrdiff_t>(from + count));
    }
    pts = p.pts;
    return true;
  }

 private:
  // A packet of a damaged file may claim more bytes than the file has: read only what is there.
  void refill(const media::mp4::Packet& p) {
    const uint64_t want = std::max<uint64_t>(p.size, kWindowBytes);
    file_.clear();
    file_.seekg(0, std::ios::end);
    const uint64_t fileSize = static_cast<uint64_t>(std::max<std::streamoff>(file_.tellg(), 0));
    const uint64_t available = p.offset < fileSize ? fileSize - p.offset : 0;
    window_.resize(static_cast<size_t>(std::min(want, available)));
    file_.seekg(static_cast<std::streamoff>(std::min(p.offset, fileSize)));
    file_.read(reinterpret_cast<char*>(window_.data()), static_cast<std::streamsize>(window_.size()));
    window_.resize(static_cast<size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
    windowOffset_ = p.offset;
  }

  FileStream file_;                          // unbuffered: the window is the buffer
  std::vector<media::mp4::Packet> packets_;  // pts already in samples
  size_t cursor_ = 0;
  std::vector<uint8_t> window_;
  uint64_t windowOffset_ = 0;
};

// A frame decoder over a parsed file and the frame reader that keeps that file's address: the
// decoder keeps the parse alive for as long as the reader needs it.
template <typename ParsedFile, typename FrameReader>
class ReaderDecoder : public FrameDecoder {
 protected:
  template <typename StreamId>
  ReaderDecoder(std::unique_ptr<PacketDecoder> packetDecoder, int32_t channels, int64_t tolerance,
                std::shared_ptr<const ParsedMedia> media, const ParsedFile& file, StreamId stream)
      : FrameDecoder(std::move(packetDecoder), channels, tolerance),
        media_(std::move(media)),
        file_(file),
        reader_(media_->file, file_, stream) {}

  bool readFrame(std::vector<uint8_t>& bytes, std::optional<int64_t>& pts, int64_t& padding) override {
    if (!reader_.next(frame_)) return false;
    bytes.swap(frame_.data);
    if (frame_.pts) pts = toSamples(*frame_.pts);
    padding = paddingOf(frame_);
    return true;
  }

  // A container time stamp as a position on the stream's timeline.
  virtual int64_t toSamples(int64_t pts) const = 0;
  // Samples at the end of the frame's audio that are padding.
  virtual int64_t paddingOf(const typename FrameReader::Frame& /*frame*/) const { return 0; }

  std::shared_ptr<const ParsedMedia> media_;
  const ParsedFile& file_;  // inside media_
  FrameReader reader_;
  typename FrameReader::Frame frame_;
};

class MkvDecoder final : public ReaderDecoder<media::mkv::File, media::mkv::PacketReader> {
 public:
  MkvDecoder(std::unique_ptr<PacketDecoder> packetDecoder, int32_t channels, int64_t tolerance,
             std::shared_ptr<const ParsedMedia> media, const media::mkv::Track& track, int32_t sampleRate)
      : ReaderDecoder(std::move(packetDecoder), channels, tolerance, media, *media->matroska, track.number),
        sampleRate_(sampleRate),
        delaySamples_(
            Rational::rescale(nanoseconds(track.codecDelay), kNanosecond, Rational(1, sampleRate), Rounding::nearest)),
        seekPreRoll_(nanoseconds(track.seekPreRoll)) {}

  bool seek(int64_t position) override {
    // Learn the grid from the stream's first block, not from wherever the first seek lands:
    // otherwise a seek's placement would depend on whether the stream was read from its start.
    if (!gridKnown()) {
      reader_.seek(0);
      afterSeek();
      learnGrid();
    }
    // Down: the reader must land at or before the sample asked for. Far targets saturate: past
    // every cluster is past every cluster.
    const int64_t ns =
        Rational::rescale(std::max<int64_t>(position, 0), Rational(1, sampleRate_), kNanosecond, Rounding::down) -
        seekPreRoll_;
    reader_.seek(ns < 1 ? 0 : ns);
    afterSeek();
    return true;
  }

 protected:
  int64_t toSamples(int64_t ns) const override {
    return Rational::rescale(ns, kNanosecond, Rational(1, sampleRate_), Rounding::nearest) - delaySamples_;
  }
  // The last block's discard padding (what the encoder added to fill its last frame).
  int64_t paddingOf(const media::mkv::PacketReader::Frame& frame) const override {
    return Rational::rescale(frame.discardPadding, kNanosecond, Rational(1, sampleRate_), Rounding::nearest);
  }

 private:
  int32_t sampleRate_;
  int64_t delaySamples_;
  int64_t seekPreRoll_;  // nanoseconds
};

class TsDecoder final : public ReaderDecoder<media::ts::File, media::ts::AudioFrameReader> {
 public:
  TsDecoder(std::unique_ptr<PacketDecoder> packetDecoder, int32_t channels, std::shared_ptr<const ParsedMedia> media,
            int32_t pid, int32_t sampleRate)
      : ReaderDecoder(std::move(packetDecoder), channels, 1, media, *media->transport, pid),
        sampleRate_(sampleRate),
        firstPts_(file_.firstPts.value_or(0)) {}

  // Down: the reader lands on the last packet that starts at or before the sample asked for, and
  // the samples before it are dropped by position.
  bool seek(int64_t position) override {
    // Far targets saturate rather than overflow: past the last packet is past the last packet.
    const int64_t ticks =
        Rational::rescale(std::max<int64_t>(position, 0), Rational(1, sampleRate_), kMpegTick, Rounding::down);
    reader_.seek(ticks > INT64_MAX - firstPts_ ? INT64_MAX : firstPts_ + ticks);
    afterSeek();
    return true;
  }

 protected:
  // A time stamp names the nearest sample.
  int64_t toSamples(int64_t pts) const override {
    return Rational::rescale(pts - firstPts_, kMpegTick, Rational(1, sampleRate_), Rounding::nearest);
  }

 private:
  int32_t sampleRate_;
  int64_t firstPts_;
};

// The listed stream asked for (negative: the first); null with "No audio stream" when absent.
const AudioStreamDesc* pick(const std::vector<AudioStreamDesc>& list, int index, std::string& err) {
  if (index < 0 && !list.empty()) return &list.front();
  for (const AudioStreamDesc& d : list)
    if (index >= 0 && d.index == index) return &d;
  err = "No audio stream";
  return nullptr;
}

// Matroska and transport-stream files whose reader refuses them.
template <typename ParsedFile>
bool readable(const ParsedFile& file, std::string& err) {
  if (!file.ok) err = "Cannot open: " + file.error;
  return file.ok;
}

std::unique_ptr<AudioDecoder> openMp4(const std::shared_ptr<const ParsedMedia>& media, int index, AudioStreamDesc& desc,
                                      std::string& err, bool& handled) {
  const media::mp4::Movie& movie = *media->movie;
  if (movie.refused) {
    // Ours to refuse: the platform would read the same huge movie only to fail on it too.
    handled = true;
    err = "Cannot open: " + movie.error;
    return nullptr;
  }
  if (!movie.ok) return nullptr;
  const auto list = listMp4(movie);
  if (list.empty()) return nullptr;
  handled = true;
  const AudioStreamDesc* chosen = pick(list, index, err);
  if (!chosen) return nullptr;
  const media::mp4::Track& track = movie.tracks[static_cast<size_t>(chosen->index)];
  const auto params = mp4Params(track);
  auto packetDecoder = makePacketDecoder(params->first, err);
  if (!packetDecoder) return nullptr;

  // The packet table, PCM runs already joined, times converted to samples. A damaged table can
  // state billions of samples: every real packet holds at least one byte of the file, so the
  // file's size bounds the table, and packets wholly beyond its end are dropped.
  const int32_t rate = params->first.sampleRate;
  const uint64_t fileSize = media->file->size();
  std::vector<media::mp4::Packet> packets;
  media::mp4::PacketIterator it(movie, track, params->second);
  uint64_t visited = 0;
  for (media::mp4::Packet p; visited < fileSize && it.next(p); ++visited) {
    if (p.offset >= fileSize) continue;
    p.size = std::min(p.size, kMaxPacketBytes);
    if (track.timescale > 0 && track.timescale != static_cast<uint32_t>(rate))
      p.pts = Rational::rescale(p.pts, Rational(1, track.timescale), Rational(1, rate), Rounding::nearest);
    packets.push_back(p);
  }
  if (packets.empty()) {
    err = "No audio samples";
    return nullptr;
  }
  desc = *chosen;
  return std::make_unique<Mp4Decoder>(std::move(packetDecoder), params->first.channels, media->file,
                                      std::move(packets));
}

std::unique_ptr<AudioDecoder> openMkv(const std::shared_ptr<const ParsedMedia>& media, int index, AudioStreamDesc& desc,
                                      std::string& err) {
  const media::mkv::File& file = *media->matroska;
  if (!readable(file, err)) return nullptr;
  const auto list = listMkv(file, media->file);
  const AudioStreamDesc* chosen = pick(list, index, err);
  if (!chosen) return nullptr;
  const media::mkv::Track track = file.tracks[static_cast<size_t>(chosen->index)];
  auto packetDecoder = makePacketDecoder(mkvParams(track), err);
  if (!packetDecoder) return nullptr;
  // Block times are in whole timecode ticks (usually milliseconds): absorb that rounding.
  const int64_t tolerance =
      Rational::rescale(nanoseconds(file.timecodeScale), kNanosecond, Rational(1, chosen->sampleRate), Rounding::up) +
      1;
  desc = *chosen;
  return std::make_unique<MkvDecoder>(std::move(packetDecoder), chosen->channels, tolerance, media, track,
                                      chosen->sampleRate);
}

std::unique_ptr<AudioDecoder> openTs(const std::shared_ptr<const ParsedMedia>& media, int index, AudioStreamDesc& desc,
                                     std::string& err) {
  const media::ts::File& file = *media->transport;
  if (!readable(file, err)) return nullptr;
  const auto list = listTs(file);
  const AudioStreamDesc* chosen = pick(list, index, err);
  if (!chosen) return nullptr;
  const media::ts::Stream& stream = file.streams[static_cast<size_t>(chosen->index)];
  auto packetDecoder = makePacketDecoder(tsParams(stream), err);
  if (!packetDecoder) return nullptr;
  const int32_t pid = stream.pid;
  desc = *chosen;
  return std::make_unique<TsDecoder>(std::move(packetDecoder), chosen->channels, media, pid, chosen->sampleRate);
}

}  // namespace

std::unique_ptr<AudioDecoder> openContainer(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                            std::string& err, bool& handled) {
  return openContainer(parseMedia(path), index, desc, err, handled);
}

std::unique_ptr<AudioDecoder> openContainer(const std::shared_ptr<const ParsedMedia>& media, int index,
                                            AudioStreamDesc& desc, std::string& err, bool& handled) {
  handled = false;
  if (media->movie) return openMp4(media, index, desc, err, handled);
  if (media->matroska) {
    handled = true;
    return openMkv(media, index, desc, err);
  }
  if (media->transport) {
    handled = true;
    return openTs(media, index, desc, err);
  }
  return nullptr;
}

}  // namespace qvl::audio::detail
