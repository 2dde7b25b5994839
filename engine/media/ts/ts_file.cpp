#include "media/ts/ts_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>

#include "media/container_format.h"
#include "media/ts/audio_frame_header.h"
#include "media/ts/h264_sps.h"
#include "media/ts/packet_scan.h"

namespace qvl::media::ts {

namespace {

constexpr uint64_t kHeadWindow = 16 * 1024 * 1024;
constexpr uint64_t kTailWindow = 8 * 1024 * 1024;
// The tail is read in pieces that stay in the processor's cache from the read to the scan: a
// third of the time of whole chunks.
constexpr uint64_t kTailPiecePackets = 1024;
constexpr size_t kVideoCollection = 2 * 1024 * 1024;

// Channel count of Blu-ray LPCM by channel-assignment code.
constexpr int32_t kLpcmChannels[16] = {0, 1, 0, 2, 3, 3, 4, 4, 5, 6, 7, 8, 0, 0, 0, 0};

// The bytes of one PID gathered by the first pass.
struct Collection {
  std::vector<uint8_t> bytes;
  bool reached = false;    // a packet of the PID was seen
  bool done = false;       // nothing more is wanted from the PID
  size_t spsScanFrom = 0;  // where the next search for an H.264 SPS resumes
};

size_t readHead(std::istream& in, uint8_t* out) {
  in.read(reinterpret_cast<char*>(out), kProbeBytes);
  return static_cast<size_t>(in.gcount());
}

int pid13(uint8_t hi, uint8_t lo) { return ((hi & 0x1F) << 8) | lo; }
int len12(uint8_t hi, uint8_t lo) { return ((hi & 0x0F) << 8) | lo; }

void describeByStreamType(Stream& s, bool ac3Descriptor, bool eac3Descriptor, const std::string& registration) {
  switch (s.streamType) {
    case 0x01:
    case 0x02:
      s.kind = 0;
      s.codec = "mpeg2video";
      break;
    case 0x03:
    case 0x04:
      s.kind = 1;
      s.codec = "mp2";
      break;
    case 0x0F:
      s.kind = 1;
      s.codec = "aac";
      break;
    case 0x1B:
      s.kind = 0;
      s.codec = "h264";
      break;
    case 0x24:
      s.kind = 0;
      s.codec = "hevc";
      break;
    case 0x80:
      s.kind = 1;
      s.codec = "pcm_bluray";
      break;
    case 0x81:
      s.kind = 1;
      s.codec = "ac3";
      break;
    case 0x84:
    case 0x87:
      s.kind = 1;
      s.codec = "eac3";
      break;
    case 0x06:
      s.kind = 1;
      if (ac3Descriptor || (!eac3Descriptor && registration == "AC-3"))
        s.codec = "ac3";
      else if (eac3Descriptor || registration == "EAC3")
        s.codec = "eac3";
      else
        s.codec = "?";
      break;
    default:
      s.kind = 2;
      break;
  }
}

// The first programme's PMT PID from a PAT packet; -1 when the packet names none.
int patProgramMapPid(const Packet& pk) {
  const uint8_t* p = pk.payload;
  const size_t len = pk.payloadLength;
  const size_t pointer = p[0];
  if (pointer + 9 > len) return -1;
  const size_t sectionLength = len12(p[pointer + 2], p[pointer + 3]);
  for (size_t i = 0; i + 12 < sectionLength && pointer + 13 + i <= len; i += 4) {
    const uint8_t* entry = p + pointer + 9 + i;
    if ((entry[0] | entry[1]) != 0) return pid13(entry[2], entry[3]);
  }
  return -1;
}

// The elementary streams of a PMT section that lies wholly in this packet.
std::vector<Stream> pmtStreams(const Packet& pk) {
  std::vector<Stream> streams;
  const uint8_t* p = pk.payload;
  const size_t len = pk.payloadLength;
  const size_t pointer = p[0];
  if (pointer + 13 > len) return streams;
  const uint8_t* section = p + pointer + 1;
  const size_t limit = std::min<size_t>(len12(section[1], section[2]), len - pointer - 4);
  for (size_t e = 12 + len12(section[10], section[11]); e + 5 < limit;) {
    Stream s;
    s.streamType = section[e];
    s.pid = pid13(section[e + 1], section[e + 2]);
    const size_t infoLength = len12(section[e + 3], section[e + 4]);
    const size_t end = std::min(e + 5 + infoLength, limit);
    bool ac3 = false, eac3 = false;
    std::string registration;
    for (size_t d = e + 5; d + 2 <= end; d += 2 + section[d + 1]) {
      const uint8_t tag = section[d];
      if (tag == 0x05 && section[d + 1] >= 4 && d + 6 <= end)
        registration.assign(reinterpret_cast<const char*>(section + d + 2), 4);
      else if (tag == 0x6A)
        ac3 = true;
      else if (tag == 0x7A)
        eac3 = true;
    }
    describeByStreamType(s, ac3, eac3, registration);
    streams.push_back(std::move(s));
    e += 5 + infoLength;
  }
  return streams;
}

void searchSps(Stream& s, Collection& c) {
  const std::vector<uint8_t>& b = c.bytes;
  const size_t size = b.size();
  size_t resume = size >= 4 ? size - 4 : 0;  // a start code may straddle the end
  for (size_t i = c.spsScanFrom; i + 5 <= size; ++i) {
    if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || (b[i + 3] & 0x1F) != 7) continue;
    const H264Sps sps = parseH264Sps(b.data(), size, i + 3);
    if (sps.complete) {
      constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
      if (sps.width > 0 && sps.height > 0 && sps.width <= kMax && sps.height <= kMax) {
        s.width = static_cast<int32_t>(sps.width);
        s.height = static_cast<int32_t>(sps.height);
        s.frameRate = sps.frameRate;
        return;
      }
    } else if (sps.cutAtEnd) {
      resume = i;  // parse it again once more bytes have come
      break;
    }
  }
  c.spsScanFrom = resume;
}

// Rule c of the first pass for one packet of stream s.
void collect(Stream& s, Collection& c, const Packet& pk) {
  c.reached = true;
  if (c.done) return;
  if (pk.unitStart) {
    if (c.bytes.empty()) {
      if (auto pts = pesPts(pk.payload, pk.payloadLength)) s.firstPts = *pts;
    } else if (c.bytes.size() > kVideoCollection || s.kind != 0 || s.width > 0) {
      c.done = true;
      return;
    }
  } else if (c.bytes.empty()) {
    return;
  }
  c.bytes.insert(c.bytes.end(), pk.payload, pk.payload + pk.payloadLength);
  if (s.codec == "h264" && s.width == 0 && c.bytes.size() >= 65) searchSps(s, c);
}

bool codecFound(std::string_view codec, const uint8_t* es, size_t n, size_t o) {
  const FrameInfo f = frameAt(codec, es + o, n - o);
  if (f.length == 0 || f.sampleRate == 0) return false;
  if (o == 0 && f.length == n) return true;
  return o + f.length + 2 <= n && frameAt(codec, es + o + f.length, n - o - f.length).length != 0;
}

// Audio parameters from the stream's first PES packet.
void describeAudio(Stream& s, const std::vector<uint8_t>& c) {
  size_t headerLength = 0;
  if (c.size() >= 9 && c[0] == 0 && c[1] == 0 && c[2] == 1) pesPts(c.data(), c.size(), &headerLength);
  const uint8_t* es = c.data() + headerLength;
  const size_t n = c.size() - headerLength;

  if (s.codec == "?") {
    bool found = false;
    for (size_t o = 0; !found && n >= 8 && o + 8 <= n; ++o)
      for (const char* codec : {"aac", "ac3"})
        if (codecFound(codec, es, n, o)) {
          s.codec = codec;
          found = true;
          break;
        }
    if (!found) {
      s.kind = 2;
      s.codec.clear();
      return;
    }
  }
  if (s.codec == "pcm_bluray") {
    if (n < 4) return;
    s.channels = kLpcmChannels[es[2] >> 4];
    switch (es[2] & 0x0F) {
      case 1:
        s.sampleRate = 48000;
        break;
      case 4:
        s.sampleRate = 96000;
        break;
      case 5:
        s.sampleRate = 192000;
        break;
      default:
        s.sampleRate = 0;
        break;
    }
    constexpr int32_t kBits[4] = {0, 16, 20, 24};
    s.bitsPerSample = kBits[es[3] >> 6];
    return;
  }
  for (size_t o = 0; n >= 5 && o + 5 <= n; ++o) {
    const FrameInfo f = frameAt(s.codec, es + o, n - o);
    if (f.length == 0 || f.sampleRate == 0) continue;
    s.sampleRate = f.sampleRate;
    s.channels = f.channels;
    if (s.codec == "aac") {
      s.config.resize(2);
      adtsAudioSpecificConfig(es + o, s.config.data());
    } else if (s.codec == "mp2" && ((es[o + 1] >> 1) & 3) == 1) {
      s.codec = "mp3";
    }
    return;
  }
}

bool allSettled(const std::vector<Stream>& streams, const std::vector<Collection>& collections) {
  for (size_t i = 0; i < streams.size(); ++i)
    if (streams[i].kind <= 1 && !collections[i].done) return false;
  return true;
}

// The first stream of the PID: the one whose collection the PID fills.
int streamIndexOf(const std::vector<Stream>& streams, int pid) {
  for (size_t i = 0; i < streams.size(); ++i)
    if (streams[i].pid == pid) return static_cast<int>(i);
  return -1;
}

}  // namespace

int packetSizeOf(const uint8_t* b, size_t n) {
  if (n >= 564 && b[0] == 0x47 && b[188] == 0x47 && b[376] == 0x47) return 188;
  if (n >= 580 && b[4] == 0x47 && b[196] == 0x47 && b[388] == 0x47) return 192;
  return 0;
}

bool looksLikeTs(const std::filesystem::path& path) { return detectFormat(path) == ContainerFormat::transportStream; }

File read(const std::filesystem::path& path) {
  const OpenFile::Result opened = OpenFile::open(path);
  if (!opened.file) {
    File file;
    file.error = "cannot open";
    return file;
  }
  return read(opened.file);
}

File read(const std::shared_ptr<const OpenFile>& opened) {
  File file;
  FileStream in(opened);
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  file.fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
  in.seekg(0);

  std::array<uint8_t, kProbeBytes> head{};
  file.packetSize = packetSizeOf(head.data(), readHead(in, head.data()));
  if (file.packetSize == 0) {
    file.error = "not a transport stream";
    return file;
  }
  file.syncOffset = file.packetSize == 192 ? 4 : 0;

  // First pass: programme, first PES packet of every stream, H.264 picture size.
  std::vector<uint8_t> buffer;
  std::vector<Collection> collections;
  int pmtPid = -1;
  const uint64_t packetSize = static_cast<uint64_t>(file.packetSize);
  const uint64_t headEnd = std::min(chunkedEnd(0, std::min(file.fileSize, kHeadWindow), packetSize), file.fileSize);
  scanPackets(in, file.packetSize, file.syncOffset, 0, headEnd, buffer, [&](const Packet& pk) {
    if (pk.unitStart && pk.pid == 0 && pmtPid < 0) {
      pmtPid = patProgramMapPid(pk);
      return false;
    }
    if (pk.unitStart && pk.pid == pmtPid && file.streams.empty()) {
      file.streams = pmtStreams(pk);
      collections.assign(file.streams.size(), Collection{});
      return false;
    }
    const int index = streamIndexOf(file.streams, pk.pid);
    if (index >= 0) collect(file.streams[index], collections[index], pk);
    return !file.streams.empty() && allSettled(file.streams, collections);
  });
  if (file.streams.empty()) {
    file.error = "no program found";
    return file;
  }
  for (size_t i = 0; i < file.streams.size(); ++i) {
    Stream& s = file.streams[i];
    const int index = streamIndexOf(file.streams, s.pid);
    if (s.kind == 1 && collections[index].reached) describeAudio(s, collections[index].bytes);
  }
  collections.clear();

  // Last pass: the largest time stamp of every stream over the whole tail window. Where the time
  // stamps restart (recordings joined end to end) the largest may lie anywhere in the window,
  // so the pass cannot stop at the last few.
  const uint64_t tailStart = file.fileSize > kTailWindow ? file.fileSize - kTailWindow : 0;
  const auto lastPts = [&](const Packet& pk) {
    if (!pk.unitStart) return false;
    std::optional<int64_t> pts;
    bool parsed = false;
    for (Stream& s : file.streams) {
      if (s.pid != pk.pid || !s.firstPts) continue;
      if (!parsed) {
        pts = pesPts(pk.payload, pk.payloadLength);
        parsed = true;
      }
      if (!pts) return false;
      const int64_t t = unwrap(*pts, *s.firstPts);
      s.lastPts = s.lastPts ? std::max(*s.lastPts, t) : t;
    }
    return false;
  };
  const uint64_t piece = packetSize * kTailPiecePackets;
  for (uint64_t lo = tailStart - tailStart % packetSize; lo < file.fileSize; lo += piece)
    scanPackets(in, file.packetSize, file.syncOffset, lo, std::min(lo + piece, file.fileSize), buffer, lastPts);
  // Stamps that never pass the first one restarted before the window (or the stream has one time
  // stamp): they tell no end, and a length from them would be zero or negative.
  for (Stream& s : file.streams)
    if (s.lastPts && *s.lastPts <= *s.firstPts) s.lastPts.reset();

  for (const Stream& s : file.streams)
    if (s.kind <= 1 && s.firstPts) file.firstPts = file.firstPts ? std::min(*file.firstPts, *s.firstPts) : *s.firstPts;
  file.ok = file.firstPts.has_value();
  if (!file.ok) file.error = "no timestamps";
  return file;
}

}  // namespace qvl::media::ts
