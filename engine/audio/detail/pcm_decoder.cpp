/*
 * Delivers uncompressed sound from WAVE and MXF files as blocks of float planes. The openers check
 * the parsed metadata, hand the byte ranges of the sound to a PcmDecoder and fill in the stream
 * description. The decoder lays the ranges end to end on one frame timeline; next() reads from
 * `position` and advances it, and seek() only moves it. usable() must hold before the first
 * next(), which divides by the channel count and dereferences the format; both openers check it.
 */
#include "audio/detail/pcm_decoder.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "audio/detail/pcm_convert.h"
#include "foundation/channel_layout.h"
#include "media/mxf/mxf_reader.h"
#include "media/wave/bwf_reader.h"

namespace qvl::audio::detail {
namespace {

constexpr int64_t kMaxBlockFrames = 16384;
// Caps one block's float planes for files declaring absurd channel counts; ordinary layouts
// (up to 128 channels) still get full blocks.
constexpr int64_t kMaxBlockSamples = int64_t{128} * kMaxBlockFrames;

// Reads interleaved little-endian PCM frames from byte ranges of one file as float planes.
class PcmDecoder final : public AudioDecoder {
 public:
  // One byte range of the file: `frames` whole frames from byte `offset`, the first of them being
  // frame `start` of the joined timeline.
  struct Piece {
    uint64_t offset = 0;
    uint64_t frames = 0;
    int64_t start = 0;
  };

  PcmDecoder(const std::shared_ptr<const OpenFile>& opened, int32_t channelCount, int32_t bitDepth, bool floating,
             int32_t align, const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
      : opened(opened),
        file(opened, 0),
        open(opened != nullptr),
        channels(channelCount),
        sampleBytes((bitDepth + 7) / 8),
        format(pcmFormat(bitDepth, floating, false)),
        blockAlign(align > 0 ? align : channelCount * ((bitDepth + 7) / 8)) {
    // Avoids a division by zero or a negative width below; usable() then rejects the decoder.
    if (blockAlign < 1) return;
    const uint64_t fileSize = opened ? opened->size() : 0;
    for (const auto& [offset, size] : ranges) {
      uint64_t usable = size;
      // Cuts a range to what the file holds. Comparing `size` with the remainder avoids overflow
      // in offset + size: with 1000 bytes in the file, offset 44 and a stated size of 4294967295,
      // 956 bytes remain, or 239 frames of 4 bytes.
      if (offset > fileSize || size > fileSize - offset) usable = offset < fileSize ? fileSize - offset : 0;
      const uint64_t frames = usable / static_cast<uint64_t>(blockAlign);
      // Dropping empty ranges keeps the starts strictly increasing, which the searches in next()
      // and seek() rely on.
      if (frames == 0) continue;
      pieces.push_back({offset, frames, totalFrames});
      totalFrames += static_cast<int64_t>(frames);
    }
  }

  // A stream this decoder can deliver: its file open, a sample encoding it converts, and each
  // frame wide enough for its samples.
  bool usable() const {
    // The product is taken in 64 bits so that a huge channel count cannot overflow it. A frame may
    // be wider than its samples; the extra bytes are skipped.
    return open && format && channels >= 1 && blockAlign >= 1 && int64_t{blockAlign} >= int64_t{channels} * sampleBytes;
  }
  int64_t frameCount() const { return totalFrames; }

  int32_t next(DecodedBlock& block, const CancellationToken* token) override {
    if (isCancelled(token)) return kReadCancelled;
    // Also covers a decoder without pieces, so the piece lookup below always has an entry to use.
    if (position >= totalFrames) return kReadEnd;
    while (pieceIndex + 1 < pieces.size() && pieces[pieceIndex + 1].start <= position) ++pieceIndex;
    while (pieceIndex > 0 && pieces[pieceIndex].start > position) --pieceIndex;
    const Piece& piece = pieces[pieceIndex];

    const int64_t inPiece = position - piece.start;
    // Up to 128 channels get 16384 frames; 256 channels get 8192. The lower bound of 1 keeps the
    // decoder advancing however many channels there are.
    const int64_t maxFrames = std::clamp<int64_t>(kMaxBlockSamples / channels, 1, kMaxBlockFrames);
    // A block stops at the end of its piece, because the next piece may lie elsewhere in the file.
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(piece.frames) - inPiece, maxFrames);
    const uint64_t at = piece.offset + static_cast<uint64_t>(inPiece) * blockAlign;
    const uint64_t bytes = static_cast<uint64_t>(want) * blockAlign;
    // A hole of a sparse file holds nothing but zero frames: reading it would only make the
    // system fill page after page with zeros, seconds for a file that states gigabytes. The
    // stretch is asked for once per stretch, not per block: on a network share each asking is a
    // round trip.
    if (at < stretchStart || at >= stretch.end) {
      stretchStart = at;
      stretch = opened->stretchAt(at);
    }
    // Only a block lying wholly inside the hole skips the read. With 65536-byte blocks and a hole
    // ending at byte 100000, the block at 0 is skipped but the one at 65536 is read, as it runs on
    // into data.
    const bool hole = stretch.hole && at + bytes <= stretch.end;
    int64_t frames = want;
    if (hole) {
      zeroFrame.resize(static_cast<size_t>(blockAlign), 0);
    } else {
      buffer.resize(static_cast<size_t>(bytes));
      file.seekg(static_cast<std::streamoff>(at));
      file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
      // A read may come back short; only the whole frames that arrived are counted.
      frames = file.gcount() / blockAlign;
      // A short read sets the stream's end and fail flags, which would make later reads fail, even
      // after a seek back.
      file.clear();
    }
    if (frames == 0) {
      position = totalFrames;
      return kReadEnd;
    }

    block.start = position;
    block.frames = static_cast<int32_t>(frames);
    block.planes.resize(static_cast<size_t>(channels));
    for (std::vector<float>& plane : block.planes) plane.clear();  // keeps the capacity
    // Zero bytes still go through the conversion, since in unsigned 8-bit a zero byte means -1.0,
    // not silence. Stride 0 repeats the single zero frame.
    appendPcm(hole ? zeroFrame.data() : buffer.data(), static_cast<size_t>(frames),
              hole ? 0 : static_cast<size_t>(blockAlign), *format, false, selection_, block.planes);
    position += frames;
    return kReadData;
  }

  bool seek(int64_t frame) override {
    position = std::clamp<int64_t>(frame, 0, totalFrames);
    // Finds the first piece starting after the position; the one before it holds the position.
    // With starts 0, 100 and 250, frame 120 finds the third piece and selects the second. Seeking
    // to the very end selects the last piece, and next() then reports the end.
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), position,
                                        [](int64_t pos, const Piece& p) { return pos < p.start; });
    pieceIndex = after == pieces.begin() ? 0 : static_cast<size_t>(after - pieces.begin() - 1);
    return true;
  }

 private:
  std::shared_ptr<const OpenFile> opened;
  FileStream file;  // unbuffered: each block is one read of exactly its bytes
  bool open;
  int32_t channels;
  int32_t sampleBytes;
  std::optional<PcmFormat> format;  // none for a depth without a conversion
  int32_t blockAlign;
  std::vector<Piece> pieces;
  size_t pieceIndex = 0;
  int64_t totalFrames = 0;
  int64_t position = 0;
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> zeroFrame;  // what every frame of a hole holds
  uint64_t stretchStart = 0;       // where `stretch`, the hole or data last asked about, begins
  OpenFile::Stretch stretch;
};

std::string wavCodec(int bits, bool floating) {
  if (floating) return bits == 64 ? "pcm_f64le" : "pcm_f32le";
  if (bits == 8) return "pcm_u8";
  return "pcm_s" + std::to_string(bits) + "le";
}

AudioStreamDesc describe(int32_t index, std::string codec, int32_t sampleRate, int32_t channels, int64_t length) {
  // The time base is one sample, so time stamps of these streams are plain frame numbers.
  return describeStream(index, std::move(codec), sampleRate, channels, Rational(1, sampleRate), length);
}

}  // namespace

std::unique_ptr<AudioDecoder> openWav(const std::filesystem::path& path, AudioStreamDesc& desc, std::string& err) {
  const OpenFile::Result opened = OpenFile::open(path);
  if (!opened.file) return nullptr;
  return openWav(opened.file, media::BwfReader::read(*opened.file, path), desc, err);
}

std::unique_ptr<AudioDecoder> openWav(const std::shared_ptr<const OpenFile>& file, const media::BwfMetadata& meta,
                                      AudioStreamDesc& desc, std::string& err) {
  if (!meta.isWave || meta.sampleFormat == 0 || meta.dataOffset == 0) return nullptr;
  const bool floating = meta.sampleFormat == 3;
  const int bits = meta.bitsPerSample;
  // Integer 8, 16, 24 and 32 bits, float 32 and 64: other depths are left to the next opener.
  if (!pcmFormat(bits, floating, false) || meta.channels < 1 || meta.sampleRate < 1) return nullptr;

  auto decoder = std::make_unique<PcmDecoder>(file, meta.channels, bits, floating, meta.blockAlign,
                                              std::vector{std::pair{meta.dataOffset, meta.dataSize}});
  // Fails, for example, when the header gives 4-byte frames for two 24-bit channels, which need 6.
  if (!decoder->usable()) {
    err = "Cannot open";
    return nullptr;
  }
  // The length is the number of whole frames found within the file, not the size the header
  // states.
  desc = describe(0, wavCodec(bits, floating), meta.sampleRate, meta.channels, decoder->frameCount());
  return decoder;
}

}  // namespace qvl::audio::detail

namespace qvl::audio {

// Opens a decoder just for its description and discards it. A file that is not taken gives an
// empty list and leaves `err` alone.
std::vector<AudioStreamDesc> listWav(const std::filesystem::path& path, std::string* err) {
  AudioStreamDesc desc;
  std::string openError;
  if (detail::openWav(path, desc, openError)) return {desc};
  if (err && !openError.empty()) *err = openError;
  return {};
}

std::vector<AudioStreamDesc> listMxf(const media::mxf::File& file) {
  std::vector<AudioStreamDesc> streams;
  for (size_t i = 0; i < file.soundTracks.size(); ++i) {
    const media::mxf::SoundTrack& t = file.soundTracks[i];
    // A picture track takes index 0 when there is one, so two sound tracks are numbered 1 and 2
    // beside video, and 0 and 1 without it.
    streams.push_back(detail::describe(static_cast<int32_t>(i + (file.hasVideo ? 1 : 0)),
                                       "pcm_s" + std::to_string(t.bitsPerSample) + "le", t.sampleRate, t.channels,
                                       static_cast<int64_t>(t.totalBytes / static_cast<uint64_t>(t.blockAlign))));
  }
  return streams;
}

}  // namespace qvl::audio

namespace qvl::audio::detail {

std::unique_ptr<AudioDecoder> openMxf(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                      std::string& err) {
  const std::shared_ptr<const OpenFile> opened = OpenFile::open(path).file;
  return openMxf(opened, media::mxf::read(opened), index, desc, err);
}

std::unique_ptr<AudioDecoder> openMxf(const std::shared_ptr<const OpenFile>& opened, const media::mxf::File& file,
                                      int index, AudioStreamDesc& desc, std::string& err) {
  if (!file.ok) {
    err = "Cannot open: " + file.error;
    return nullptr;
  }
  const std::vector<AudioStreamDesc> streams = listMxf(file);
  // Stays 0 for a negative index, which picks the first track. An index that matches nothing runs
  // to the end of the list and is refused, as is 0 in a file with video.
  size_t chosen = 0;
  while (index >= 0 && chosen < streams.size() && streams[chosen].index != index) ++chosen;
  if (chosen >= streams.size()) {
    err = "No audio stream";
    return nullptr;
  }
  // The listing has one entry per sound track in the same order, so one position serves both.
  const media::mxf::SoundTrack& track = file.soundTracks[chosen];
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ranges.reserve(track.pieces.size());
  for (const auto& piece : track.pieces) ranges.emplace_back(piece.offset, piece.size);
  auto decoder =
      std::make_unique<PcmDecoder>(opened, track.channels, track.bitsPerSample, false, track.blockAlign, ranges);
  if (!decoder->usable()) {
    err = "Cannot open";
    return nullptr;
  }
  desc = streams[chosen];
  return decoder;
}

}  // namespace qvl::audio::detail
