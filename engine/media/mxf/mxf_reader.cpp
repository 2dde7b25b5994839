#include "media/mxf/mxf_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "foundation/byte_order.h"
#include "foundation/timecode.h"
#include "media/container_format.h"
#include "media/mxf/mxf_walker.h"

namespace qvl::media::mxf {
namespace {

constexpr uint64_t kSearchBytes = 65'552;  // 64 KiB of run-in plus room for a key
constexpr uint64_t kMaxLocalSet = 0xFFFFFF;
// Beyond any real sound mapping; keeps one sample frame and a block's planes small.
constexpr int64_t kMaxChannels = 65'535;
constexpr int64_t kMaxBlockAlign = 1 << 20;

constexpr uint8_t kPartitionPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
constexpr uint8_t kEssencePrefix[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01};

// One header-metadata local set: tag → value bytes.
using Props = std::map<uint16_t, std::vector<uint8_t>>;

}  // namespace

std::optional<uint64_t> findPartition(const uint8_t* bytes, uint64_t count) {
  if (count < 14) return std::nullopt;
  for (uint64_t i = 0; i <= count - 14; ++i)
    if (std::memcmp(bytes + i, kPartitionPrefix, sizeof kPartitionPrefix) == 0) return i;
  return std::nullopt;
}

namespace {

// 1 to 8 bytes, big-endian; 0 when missing.
uint64_t integer64(const Props& props, uint16_t tag) {
  const auto it = props.find(tag);
  if (it == props.end() || it->second.empty() || it->second.size() > 8) return 0;
  return loadBigEndian(it->second.data(), it->second.size());
}
uint32_t integer32(const Props& props, uint16_t tag) { return static_cast<uint32_t>(integer64(props, tag)); }
bool has(const Props& props, uint16_t tag) {
  const auto it = props.find(tag);
  return it != props.end() && !it->second.empty() && it->second.size() <= 8;
}

std::optional<Rational> rational(const Props& props, uint16_t tag) {
  const auto it = props.find(tag);
  if (it == props.end() || it->second.size() != 8) return std::nullopt;
  const auto num = static_cast<int32_t>(loadBigEndian(it->second.data(), 4));
  const auto den = static_cast<int32_t>(loadBigEndian(it->second.data() + 4, 4));
  if (num <= 0 || den <= 0) return std::nullopt;
  return Rational(num, den);
}

std::optional<std::string> timestamp(const Props& props, uint16_t tag) {
  const auto it = props.find(tag);
  if (it == props.end() || it->second.size() != 8) return std::nullopt;
  const uint8_t* v = it->second.data();
  const auto year = static_cast<unsigned>(loadBigEndian(v, 2));
  if (year < 1900 || v[2] < 1 || v[2] > 12 || v[3] < 1 || v[3] > 31 || v[4] > 23 || v[5] > 59 || v[6] > 60)
    return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", year, v[2], v[3], v[4], v[5], v[6], v[7] * 4000);
}

std::string pictureCodec(const Props& props) {
  const auto it = props.find(0x3201);
  if (it == props.end() || it->second.size() != 16) return "unknown";
  const uint8_t* ul = it->second.data();
  if (ul[8] != 0x04 || ul[9] != 0x01 || ul[10] != 0x02) return "unknown";
  if (ul[11] == 0x01) return "rawvideo";
  if (ul[11] != 0x02) return "unknown";
  if (ul[12] == 0x03) {
    if (ul[13] == 0x01) return "jpeg2000";
    if (ul[13] == 0x06) return "prores";
    if (ul[13] == 0x02) return "dnxhd";
    return "unknown";
  }
  if (ul[12] == 0x01) return (ul[13] >> 4) == 3 ? "h264" : "mpeg2video";
  return "unknown";
}

Props splitLocalSet(const uint8_t* value, uint64_t length) {
  Props props;
  uint64_t at = 0;
  while (length - at >= 4) {
    const auto tag = static_cast<uint16_t>(loadBigEndian(value + at, 2));
    const uint64_t itemLength = loadBigEndian(value + at + 2, 2);
    at += 4;
    if (itemLength > length - at) break;
    props[tag].assign(value + at, value + at + itemLength);
    at += itemLength;
  }
  return props;
}

// What the walk collects before the tracks are resolved.
struct Gathered {
  std::vector<Props> pictures;
  std::vector<Props> sounds;
  std::vector<Props> timecodes;
  std::map<uint32_t, uint32_t> trackNumberById;
  std::map<uint32_t, SoundTrack> tracks;
};

void takeLocalSet(const uint8_t* key, const Props& props, Gathered& g, File& file) {
  switch (key[14]) {
    case 0x14:
      g.timecodes.push_back(props);
      break;
    case 0x27:
    case 0x28:
    case 0x29:
    case 0x51:
      g.pictures.push_back(props);
      break;
    case 0x42:
    case 0x47:
    case 0x48:
      g.sounds.push_back(props);
      break;
    case 0x36:
    case 0x37:
      if (file.creationTime.empty())
        if (auto created = timestamp(props, 0x4405)) file.creationTime = std::move(*created);
      break;
    case 0x3A:
    case 0x3B:
      if (has(props, 0x4801)) g.trackNumberById[integer32(props, 0x4801)] = integer32(props, 0x4804);
      break;
    default:
      break;
  }
}

void addSoundPiece(const uint8_t* key, uint64_t valueStart, uint64_t length, uint64_t fileSize, Gathered& g) {
  const auto number = static_cast<uint32_t>(loadBigEndian(key + 12, 4));
  SoundTrack& track = g.tracks[number];
  track.trackNumber = number;
  const uint64_t size = std::min(length, fileSize - valueStart);
  if (size == 0) return;
  track.pieces.push_back({valueStart, size});
  track.totalBytes += size;
}

void walk(Walker& w, uint64_t p, Gathered& g, File& file) {
  const uint64_t fileSize = w.fileSize();
  while (p < fileSize) {
    const uint8_t* head = w.at(p, 17);
    if (!head) return;
    uint8_t key[16];
    std::memcpy(key, head, 16);
    uint64_t length = head[16];
    uint64_t valueStart = p + 17;
    if (length >= 0x80) {
      const uint64_t n = length & 0x7F;
      if (n < 1 || n > 8) return;
      const uint8_t* bytes = w.at(p + 17, n);
      if (!bytes) return;
      length = loadBigEndian(bytes, n);
      valueStart += n;
    }
    if (valueStart > fileSize) return;
    if (std::memcmp(key, kPartitionPrefix, 4) != 0) {
      // A key that is a UUID (stored with its variant byte first, whose top bit no SMPTE label
      // has) marks dark metadata that cameras and editors write: passed over when it lies
      // wholly inside the file. Anything else is damage.
      const bool dark = (key[0] & 0x80) != 0 && length <= fileSize - valueStart;
      if (!dark) {
        file.error = "damaged KLV stream";
        return;
      }
      p = valueStart + length;
      continue;
    }

    if (std::memcmp(key, kEssencePrefix, sizeof kEssencePrefix) == 0) {
      if (key[12] == 0x16 && key[14] >= 1 && key[14] <= 4)
        addSoundPiece(key, valueStart, length, fileSize, g);
      else if ((key[12] & 0xEF) == 0x05)
        file.hasVideo = true;
    } else if (key[4] == 0x02 && key[5] == 0x53 && length <= kMaxLocalSet) {
      const uint8_t* value = length == 0 ? key : w.at(valueStart, length);
      if (value && key[10] == 0x01 && key[12] == 0x01) takeLocalSet(key, splitLocalSet(value, length), g, file);
    }

    if (length > UINT64_MAX - valueStart || valueStart + length <= p) return;
    p = valueStart + length;
  }
}

std::optional<SoundTrack> resolveTrack(SoundTrack track, const Gathered& g) {
  const Props* descriptor = g.sounds.empty() ? nullptr : &g.sounds.front();
  for (const Props& d : g.sounds) {
    const auto linked = g.trackNumberById.find(integer32(d, 0x3006));
    if (linked != g.trackNumberById.end() && linked->second == track.trackNumber) {
      descriptor = &d;
      break;
    }
  }
  if (descriptor) {
    if (const auto rate = rational(*descriptor, 0x3D03)) track.sampleRate = static_cast<int32_t>(rate->num / rate->den);
    track.channels = static_cast<int32_t>(integer32(*descriptor, 0x3D07));
    track.bitsPerSample = static_cast<int32_t>(integer32(*descriptor, 0x3D01));
    track.blockAlign = static_cast<int32_t>(integer32(*descriptor, 0x3D0A));
  }
  if (track.blockAlign <= 0 && track.channels > 0 && track.bitsPerSample > 0) {
    const int64_t derived = int64_t{track.channels} * ((int64_t{track.bitsPerSample} + 7) / 8);
    if (derived <= INT32_MAX) track.blockAlign = static_cast<int32_t>(derived);
  }
  const int bits = track.bitsPerSample;
  if (track.sampleRate <= 0 || track.channels <= 0 || track.blockAlign <= 0) return std::nullopt;
  if (bits != 16 && bits != 24 && bits != 32) return std::nullopt;
  // A frame narrower than its samples would make decoding read past it.
  if (track.channels > kMaxChannels || track.blockAlign > kMaxBlockAlign ||
      track.blockAlign < int64_t{track.channels} * (bits / 8))
    return std::nullopt;
  return track;
}

}  // namespace

bool looksLikeMxf(const std::filesystem::path& path) { return detectFormat(path) == ContainerFormat::mxf; }

File read(const std::filesystem::path& path) { return read(OpenFile::open(path).file); }

File read(const std::shared_ptr<const OpenFile>& opened) {
  File file;
  Walker w(opened);
  if (!w.isOpen() || w.fileSize() == 0) {
    file.error = "cannot open";
    return file;
  }
  const uint64_t count = std::min(w.fileSize(), kSearchBytes);
  const uint8_t* head = w.at(0, count);
  const auto start = head ? findPartition(head, count) : std::nullopt;
  if (!start) {
    file.error = "not an MXF file";
    return file;
  }

  Gathered g;
  walk(w, *start, g, file);

  for (const auto& [number, track] : g.tracks)
    if (auto usable = resolveTrack(track, g)) file.soundTracks.push_back(std::move(*usable));

  if (!g.pictures.empty()) {
    const Props& picture = g.pictures.front();
    file.hasVideo = true;
    if (const auto rate = rational(picture, 0x3001)) file.editRate = *rate;
    file.duration = static_cast<int64_t>(integer64(picture, 0x3002));
    file.width = integer32(picture, 0x3203);
    file.height = integer32(picture, 0x3202);
    file.videoCodec = pictureCodec(picture);
  }

  for (const Props& tc : g.timecodes) {
    const uint32_t base = integer32(tc, 0x1502);
    if (!has(tc, 0x1501) || base == 0) continue;
    file.timecode =
        formatTimecode(static_cast<int64_t>(integer64(tc, 0x1501)), static_cast<int>(base), integer64(tc, 0x1503) != 0);
    break;
  }

  file.ok = file.hasVideo || !file.soundTracks.empty();
  if (!file.ok && file.error.empty()) file.error = "no audio or video essence";
  return file;
}

}  // namespace qvl::media::mxf
