#include "media/mp4/track_box.h"

#include <algorithm>
#include <bit>

namespace qvl::media::mp4 {
namespace {

std::vector<Box> childrenOf(const Box& box) { return children(box.data, box.data + box.size); }

// Appends the entries of a table box, `entrySize` bytes each from payload offset `first`, while
// wholly present and up to `count`. Room is reserved for the entries the payload holds, never for
// the stated count.
template <typename T, typename Read>
void appendEntries(const Box& box, uint64_t first, uint64_t count, uint64_t entrySize, std::vector<T>& out, Read read) {
  if (box.size < first) return;
  const uint64_t present = std::min(count, (box.size - first) / entrySize);
  out.reserve(out.size() + present);
  for (uint64_t i = 0; i < present; ++i) {
    FieldReader r(box.data + first + i * entrySize, entrySize);
    out.push_back(read(r));
  }
}

uint32_t tableCount(const Box& box) { return box.size < 8 ? 0 : loadBe32(box.data + 4); }

void readTkhd(const Box& box, Track& track) {
  FieldReader r(box.data, box.size);
  const uint8_t version = r.u8();
  r.skip(3 + (version == 1 ? 16 : 8));
  track.id = r.u32();
}

void readElst(const Box& box, Track& track) {
  const uint32_t count = tableCount(box);
  if (count == 0) return;
  const bool wide = box.data[0] == 1;
  appendEntries(box, 8, count, wide ? 20 : 12, track.edits, [&](FieldReader& r) {
    EditEntry e;
    e.segmentDuration = wide ? r.u64() : r.u32();
    e.mediaTime = wide ? static_cast<int64_t>(r.u64()) : static_cast<int32_t>(r.u32());
    return e;
  });
}

void readTrefTmcd(const Box& tref, Track& track) {
  const auto tmcd = firstChild(childrenOf(tref), "tmcd");
  if (!tmcd || tmcd->size < 4) return;
  for (uint64_t at = 0; at + 4 <= tmcd->size; at += 4) track.timecodeRefs.push_back(loadBe32(tmcd->data + at));
}

void readMdhd(const Box& box, Track& track) {
  FieldReader r(box.data, box.size);
  const uint8_t version = r.u8();
  r.skip(3 + (version == 1 ? 16 : 8));
  track.timescale = r.u32();
  track.duration = version == 1 ? r.u64() : r.u32();
  const uint16_t lang = r.u16();  // 0 when missing
  if (lang < 0x400 || lang == 0x7FFF) {
    track.language = "und";
    return;
  }
  track.language = {static_cast<char>(((lang >> 10) & 31) | 0x60), static_cast<char>(((lang >> 5) & 31) | 0x60),
                    static_cast<char>((lang & 31) | 0x60)};
}

void readSampleEntry(Track& track) {
  const auto& e = track.sampleEntry;
  auto field = [&](uint64_t offset, unsigned width) {
    FieldReader r(e.data(), e.size());
    r.skip(offset);
    return width == 1 ? r.u8() : width == 2 ? r.u16() : r.u32();
  };
  if (track.handler == "vide") {
    track.width = field(32, 2);
    track.height = field(34, 2);
  } else if (track.handler == "soun") {
    track.channels = field(24, 2);
    track.bitsPerSample = field(26, 2);
    track.sampleRate = field(32, 4) / 65536.0;
    if (field(16, 2) == 2) {
      // The double counts only when wholly present, whatever the 16.16 field said.
      track.sampleRate = e.size() >= 48 ? std::bit_cast<double>(loadBe64(e.data() + 40)) : 0;
      track.channels = field(48, 4);
      track.bitsPerSample = field(56, 4);
      track.formatFlags = field(60, 4);
    }
  } else if (track.handler == "tmcd") {
    track.tcFlags = field(20, 4);
    track.tcTimescale = field(24, 4);
    track.tcFrameDuration = field(28, 4);
    track.tcFrames = static_cast<uint8_t>(field(32, 1));
  }
}

// Bytes of one frame of QuickTime uncompressed sound; 0 for other codes or unknown layouts.
uint32_t uncompressedFrameBytes(const Track& track) {
  const std::string& code = track.codec;
  const auto& e = track.sampleEntry;
  if (e.size() >= 48 && ((uint32_t{e[16]} << 8) | e[17]) == 1) {
    const uint32_t bytesPerFrame = loadBe32(e.data() + 44);  // version-1 field
    if (bytesPerFrame != 0 && (code == "twos" || code == "sowt" || code == "raw " || code == "in24" || code == "in32" ||
                               code == "fl32" || code == "fl64"))
      return bytesPerFrame;
  }
  uint32_t sampleBytes = 0;
  if (code == "raw ")
    sampleBytes = 1;
  else if (code == "in24")
    sampleBytes = 3;
  else if (code == "in32" || code == "fl32")
    sampleBytes = 4;
  else if (code == "fl64")
    sampleBytes = 8;
  else if (code == "twos" || code == "sowt" || code == "lpcm")
    sampleBytes = (track.bitsPerSample + 7) / 8;
  return sampleBytes * track.channels;
}

void readStsd(const Box& box, Track& track) {
  if (tableCount(box) == 0) return;
  if (box.size < 16) {
    track.codec.clear();
    return;
  }
  track.codec.assign(reinterpret_cast<const char*>(box.data + 12), 4);
  const uint64_t entrySize = loadBe32(box.data + 8);
  if (entrySize < 16 || entrySize > box.size - 8) return;
  track.sampleEntry.assign(box.data + 8, box.data + 8 + entrySize);
  if (track.handler.size() == 4) readSampleEntry(track);
}

void readStsz(const Box& box, Track& track) {
  FieldReader r(box.data, box.size);
  r.skip(4);
  track.fixedSampleSize = r.u32();
  track.sampleCount = r.u32();
  if (track.fixedSampleSize != 0 || track.sampleCount == 0) return;
  appendEntries(box, 12, track.sampleCount, 4, track.sampleSizes, [](FieldReader& r) { return r.u32(); });
}

void readSampleTable(const Box& stbl, Track& track) {
  for (const Box& box : childrenOf(stbl)) {
    if (box.type == "stsd") {
      readStsd(box, track);
    } else if (box.type == "stts") {
      appendEntries(box, 8, tableCount(box), 8, track.sttsRuns, [](FieldReader& r) {
        const uint32_t count = r.u32();
        return Track::SttsRun{count, r.u32()};
      });
    } else if (box.type == "ctts") {
      appendEntries(box, 8, tableCount(box), 8, track.cttsRuns, [](FieldReader& r) {
        const uint32_t count = r.u32();
        return Track::CttsRun{count, static_cast<int32_t>(r.u32())};
      });
    } else if (box.type == "stsz") {
      readStsz(box, track);
    } else if (box.type == "stsc") {
      appendEntries(box, 8, tableCount(box), 12, track.chunkRuns, [](FieldReader& r) {
        const uint32_t first = r.u32();
        return Track::ChunkRun{first, r.u32()};
      });
    } else if (box.type == "stco" || box.type == "co64") {
      const bool wide = box.type == "co64";
      appendEntries(box, 8, tableCount(box), wide ? 8 : 4, track.chunkOffsets,
                    [wide](FieldReader& r) { return wide ? r.u64() : uint64_t{r.u32()}; });
    }
  }
}

}  // namespace

Track parseTrack(const Box& trak) {
  Track track;
  const std::vector<Box> boxes = childrenOf(trak);
  if (const auto tkhd = firstChild(boxes, "tkhd")) readTkhd(*tkhd, track);
  if (const auto edts = firstChild(boxes, "edts"))
    if (const auto elst = firstChild(childrenOf(*edts), "elst")) readElst(*elst, track);
  if (const auto tref = firstChild(boxes, "tref")) readTrefTmcd(*tref, track);
  if (const auto mdia = firstChild(boxes, "mdia")) {
    const std::vector<Box> media = childrenOf(*mdia);
    if (const auto mdhd = firstChild(media, "mdhd")) readMdhd(*mdhd, track);
    if (const auto hdlr = firstChild(media, "hdlr"))
      track.handler = hdlr->size >= 12 ? std::string(reinterpret_cast<const char*>(hdlr->data + 8), 4) : "";
    if (const auto minf = firstChild(media, "minf"))
      if (const auto stbl = firstChild(childrenOf(*minf), "stbl")) readSampleTable(*stbl, track);
  }
  if (track.sampleCount == 0)
    for (const auto& run : track.sttsRuns) track.sampleCount += run.count;
  // QuickTime writers state a sample size of 1 for uncompressed sound, whose samples are whole
  // frames: taken literally, every frame would be read as one byte.
  if (track.handler == "soun" && track.fixedSampleSize == 1)
    if (const uint32_t frameBytes = uncompressedFrameBytes(track); frameBytes > 1) track.fixedSampleSize = frameBytes;
  return track;
}

}  // namespace qvl::media::mp4
