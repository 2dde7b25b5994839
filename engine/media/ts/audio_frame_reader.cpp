#include "media/ts/audio_frame_reader.h"

#include <algorithm>

#include "media/ts/audio_frame_header.h"
#include "media/ts/packet_scan.h"

namespace qvl::media::ts {

namespace {

// Reading resumes this many packets after a seek, doubling up to a whole chunk: a short segment
// read after a seek then costs about what it covers, not a whole chunk.
constexpr uint64_t kFirstChunkAfterSeek = 64;
// A seek probe looks this far past its offset for a PES start of the PID.
constexpr uint64_t kProbeWindow = 4 * 1024 * 1024;
// Stops a binary search once the range is this many packets wide.
constexpr uint64_t kSeekPackets = 64;
// An audio PES packet is at most 64 KiB long; a PID that never starts a new one (a damaged or
// hostile file) is handed on in pieces of this size instead of growing without bound.
constexpr size_t kMaxPes = 1024 * 1024;

bool isAc3Family(const std::string& codec) { return codec == "ac3" || codec == "eac3"; }

bool continuesFrame(const AudioFrameReader::Frame& f) { return isEac3Continuation(f.data.data(), f.data.size()); }

}  // namespace

AudioFrameReader::AudioFrameReader(const std::filesystem::path& path, const File& f, int32_t pid)
    : AudioFrameReader(OpenFile::open(path).file, f, pid) {}

AudioFrameReader::AudioFrameReader(std::shared_ptr<const OpenFile> opened, const File& f, int32_t pid)
    : in(std::move(opened)), file(&f) {
  if (f.packetSize != 188 + f.syncOffset || (f.syncOffset != 0 && f.syncOffset != 4)) return;
  for (const Stream& s : f.streams)
    if (s.pid == pid) stream = &s;
}

bool AudioFrameReader::next(Frame& out) {
  const bool ac3Family = stream && isAc3Family(stream->codec);
  while (fill()) {
    Frame& frame = frames[frameIndex++];
    // A dependent E-AC-3 substream with no independent frame before it (the stream's start or a
    // seek landed between them) cannot be decoded alone.
    if (ac3Family && continuesFrame(frame)) continue;
    out.data = std::move(frame.data);
    out.pts = frame.pts;
    // Dependent substreams belong in the packet of the independent frame they extend; alone
    // they decode to nothing and would shift every later time stamp.
    while (ac3Family && fill() && continuesFrame(frames[frameIndex])) {
      Frame& extra = frames[frameIndex++];
      out.data.insert(out.data.end(), extra.data.begin(), extra.data.end());
      if (!out.pts) out.pts = extra.pts;
    }
    return true;
  }
  return false;
}

bool AudioFrameReader::fill() {
  while (frameIndex >= frames.size()) {
    frames.clear();
    frameIndex = 0;
    std::vector<uint8_t> pes;
    std::optional<int64_t> pts;
    if (!stream || !nextPes(pes, pts)) return false;
    split(pes, pts);
  }
  return true;
}

std::optional<int64_t> AudioFrameReader::unwrapped(int64_t pts) const {
  return file->firstPts ? unwrap(pts, *file->firstPts) : pts;
}

bool AudioFrameReader::nextPes(std::vector<uint8_t>& out, std::optional<int64_t>& pts) {
  const uint64_t size = static_cast<uint64_t>(file->packetSize);
  for (;;) {
    if (pos < bufferPos || pos + size > bufferPos + buffer.size()) {
      if (pos >= file->fileSize) break;
      buffer.resize(static_cast<size_t>(std::min(size * chunkPackets, file->fileSize - pos)));
      chunkPackets = std::min(chunkPackets * 2, kPacketsPerChunk);
      in.clear();
      in.seekg(static_cast<std::streamoff>(pos));
      in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
      buffer.resize(static_cast<size_t>(in.gcount()));
      bufferPos = pos;
      if (buffer.size() < size) break;
    }
    const std::optional<Packet> packet = parsePacket(buffer.data() + (pos - bufferPos) + file->syncOffset);
    pos += size;
    if (!packet || packet->pid != stream->pid) continue;
    const uint8_t* payload = packet->payload;
    const size_t length = packet->payloadLength;

    if (!packet->unitStart) {
      if (!collecting) continue;
      if (currentPes.size() + length > kMaxPes) {
        out = std::move(currentPes);
        pts = currentPts;
        currentPes.assign(payload, payload + length);
        currentPts.reset();
        return true;
      }
      currentPes.insert(currentPes.end(), payload, payload + length);
      continue;
    }
    const bool handOut = collecting;
    if (handOut) {
      out = std::move(currentPes);
      pts = currentPts;
    }
    size_t headerLength = 0;
    const std::optional<int64_t> start = pesPts(payload, length, &headerLength);
    currentPts = start ? unwrapped(*start) : std::nullopt;
    currentPes.assign(payload + headerLength, payload + length);
    collecting = true;
    if (handOut) return true;
  }
  if (!collecting) return false;
  out = std::move(currentPes);
  pts = currentPts;
  collecting = false;
  currentPes.clear();
  return true;
}

void AudioFrameReader::split(const std::vector<uint8_t>& payload, std::optional<int64_t> pts) {
  const std::string& codec = stream->codec;
  if (codec == "pcm_bluray") {
    if (payload.size() >= 5) frames.push_back(Frame{{payload.begin() + 4, payload.end()}, pts});
    return;
  }
  const bool aac = codec == "aac";
  const size_t old = pending.size();
  pending.insert(pending.end(), payload.begin(), payload.end());
  const size_t size = pending.size();
  const uint8_t* p = pending.data();
  bool ptsGiven = false;
  size_t s = 0;
  while (size >= 4 && s + 4 <= size) {
    const FrameInfo f = frameAt(codec, p + s, size - s);
    if (f.length == 0) {
      ++s;  // resynchronise byte by byte
      continue;
    }
    if (s + f.length > size) break;  // the rest comes with the next PES packet
    Frame frame{{p + s + (aac ? f.headerLength : 0), p + s + f.length}, std::nullopt};
    if (!ptsGiven && s >= old) {
      frame.pts = pts;
      ptsGiven = true;
    }
    frames.push_back(std::move(frame));
    s += f.length;
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(std::min(s, size)));
}

std::optional<int64_t> AudioFrameReader::ptsAt(uint64_t offset) {
  const uint64_t size = static_cast<uint64_t>(file->packetSize);
  const uint64_t start = offset - offset % size;
  const uint64_t end = std::min(chunkedEnd(start, offset + kProbeWindow, size), file->fileSize);
  std::optional<int64_t> found;
  scanPackets(in, file->packetSize, file->syncOffset, start, end, buffer, [&](const Packet& packet) {
    if (!packet.unitStart || packet.pid != stream->pid) return false;
    const std::optional<int64_t> pts = pesPts(packet.payload, packet.payloadLength);
    if (pts) found = unwrapped(*pts);
    return pts.has_value();
  });
  return found;
}

void AudioFrameReader::seek(int64_t target) {
  pending.clear();
  frames.clear();
  frameIndex = 0;
  currentPes.clear();
  currentPts.reset();
  collecting = false;
  pos = 0;
  chunkPackets = kFirstChunkAfterSeek;
  if (stream) {
    uint64_t lo = 0;
    uint64_t hi = file->fileSize / static_cast<uint64_t>(file->packetSize);
    while (hi - lo > kSeekPackets) {
      const uint64_t mid = lo + (hi - lo) / 2;
      const std::optional<int64_t> pts = ptsAt(mid * static_cast<uint64_t>(file->packetSize));
      if (pts && *pts <= target)
        lo = mid;
      else
        hi = mid;
    }
    pos = lo * static_cast<uint64_t>(file->packetSize);
  }
  // The probes used the buffer as scratch: its bytes no longer sit at bufferPos.
  buffer.clear();
  bufferPos = 0;
}

}  // namespace qvl::media::ts
