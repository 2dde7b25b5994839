#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "support/byte_writer.h"

namespace qvl::test::mp4 {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A box with an 8-byte header around `payload`.
inline Bytes box(std::string_view type, const Bytes& payload) {
  ByteWriter w;
  w.be32(static_cast<uint32_t>(payload.size() + 8)).str(type).raw(payload);
  return w.bytes;
}

// A table box: version and flags 0, the stated entry count, then the 32-bit fields given.
inline Bytes table(std::string_view type, uint32_t statedCount, std::initializer_list<uint32_t> fields) {
  ByteWriter w;
  w.be32(0).be32(statedCount);
  for (uint32_t f : fields) w.be32(f);
  return box(type, w.bytes);
}

// Version-0 movie header.
inline Bytes mvhd(uint32_t timescale, uint32_t duration = 0, uint32_t created = 0) {
  ByteWriter w;
  w.be32(0).be32(created).be32(0).be32(timescale).be32(duration).zeros(80);
  return box("mvhd", w.bytes);
}

// Version-0 media header with a packed language code.
inline Bytes mdhd(uint32_t timescale, uint32_t duration = 0, uint16_t language = 0x55C4) {
  ByteWriter w;
  w.be32(0).be32(0).be32(0).be32(timescale).be32(duration).be16(language).be16(0);
  return box("mdhd", w.bytes);
}

inline Bytes hdlr(std::string_view handler) {
  ByteWriter w;
  w.be32(0).be32(0).str(handler).zeros(13);
  return box("hdlr", w.bytes);
}

inline Bytes tkhd(uint32_t id) {
  ByteWriter w;
  w.be32(0).be32(0).be32(0).be32(id).zeros(68);
  return box("tkhd", w.bytes);
}

// stsd holding one entry: its format code, then `body` (the bytes after the 8-byte entry header).
inline Bytes stsd(std::string_view format, const Bytes& body) {
  ByteWriter w;
  w.be32(0).be32(1).be32(static_cast<uint32_t>(body.size() + 8)).str(format).raw(body);
  return box("stsd", w.bytes);
}

// A track: tkhd, optional extra children (edts, tref), mdia with mdhd, hdlr and the sample table.
inline Bytes trak(uint32_t id, std::string_view handler, uint32_t timescale, const Bytes& stblChildren,
                  const Bytes& extra = {}) {
  return box("trak", cat({tkhd(id), extra,
                          box("mdia", cat({mdhd(timescale), hdlr(handler), box("minf", box("stbl", stblChildren))}))}));
}

// Version-0 edit list of (segment duration, media time) pairs, media rate 1.
inline Bytes edts(std::initializer_list<std::pair<uint32_t, int32_t>> edits) {
  ByteWriter w;
  w.be32(0).be32(static_cast<uint32_t>(edits.size()));
  for (const auto& [duration, mediaTime] : edits) w.be32(duration).be32(static_cast<uint32_t>(mediaTime)).be32(0x10000);
  return box("edts", box("elst", w.bytes));
}

inline Bytes ftyp(std::string_view brand = "isom") {
  ByteWriter w;
  w.str(brand).be32(0x200).str(brand);
  return box("ftyp", w.bytes);
}

// A QuickTime movie of `tracks` mono 16-bit little-endian ("sowt") sound tracks at `rate`, every
// one reading the same samples from the one mdat as a single chunk; `extra` goes into every trak
// (an edit list, say), `moovExtra` into the moov before the tracks.
inline Bytes pcmMovie(const std::vector<int16_t>& samples, uint32_t rate, int tracks = 1, const Bytes& extra = {},
                      const Bytes& moovExtra = {}) {
  const Bytes head = ftyp("qt  ");
  ByteWriter pcm;
  for (const int16_t s : samples) pcm.le16(static_cast<uint16_t>(s));
  const Bytes mdat = box("mdat", pcm.bytes);
  const auto count = static_cast<uint32_t>(samples.size());
  ByteWriter entry;
  entry.zeros(8).be16(0).zeros(6).be16(1).be16(16).zeros(4).be32(rate << 16);
  const Bytes stbl = cat({stsd("sowt", entry.bytes), table("stts", 1, {count, 1}), table("stsc", 1, {1, count, 1}),
                          box("stsz", ByteWriter().be32(0).be32(2).be32(count).bytes),
                          table("stco", 1, {static_cast<uint32_t>(head.size() + 8)})});
  Bytes traks;
  for (int t = 1; t <= tracks; ++t) {
    const Bytes one = trak(static_cast<uint32_t>(t), "soun", rate, stbl, extra);
    traks.insert(traks.end(), one.begin(), one.end());
  }
  return cat({head, mdat, box("moov", cat({mvhd(rate, count), moovExtra, traks}))});
}

}  // namespace qvl::test::mp4
