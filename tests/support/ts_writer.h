#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "support/byte_writer.h"

namespace qvl::test {

// Builds MPEG transport streams packet by packet (188-byte packets, or 192 with a 4-byte prefix).
class TsWriter {
 public:
  explicit TsWriter(int packetSize = 188) : packetSize_(packetSize) {}

  struct PmtEntry {
    int streamType = 0;
    int pid = 0;
    std::vector<uint8_t> descriptors;
  };

  // One packet; payloads shorter than 184 bytes are padded with adaptation-field stuffing.
  TsWriter& packet(int pid, bool unitStart, const std::vector<uint8_t>& payload) {
    const size_t n = std::min<size_t>(payload.size(), 184);
    if (packetSize_ == 192) out.zeros(4);
    out.u8(0x47).u8(static_cast<uint8_t>((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F))).u8(pid & 0xFF);
    const uint8_t cc = static_cast<uint8_t>(counters_[pid]++ & 0x0F);
    if (n == 184) {
      out.u8(0x10 | cc);
    } else {
      out.u8(0x30 | cc).u8(static_cast<uint8_t>(183 - n));
      if (n < 183) out.u8(0x00).raw(std::vector<uint8_t>(182 - n, 0xFF));
    }
    out.raw(std::vector<uint8_t>(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n)));
    return *this;
  }

  // A PAT section listing (program number, PMT PID) pairs.
  TsWriter& pat(const std::vector<std::pair<int, int>>& programs) {
    ByteWriter s;
    s.u8(0).u8(0x00).be16(static_cast<uint16_t>(0xB000 | (9 + 4 * programs.size()))).be16(1).u8(0xC1).u8(0).u8(0);
    for (const auto& [number, pid] : programs)
      s.be16(static_cast<uint16_t>(number)).be16(static_cast<uint16_t>(0xE000 | pid));
    s.be32(0);  // CRC, not checked by the reader
    return packet(0, true, s.bytes);
  }

  TsWriter& pmt(int pmtPid, const std::vector<PmtEntry>& entries) {
    ByteWriter body;
    for (const PmtEntry& e : entries) {
      body.u8(static_cast<uint8_t>(e.streamType)).be16(static_cast<uint16_t>(0xE000 | e.pid));
      body.be16(static_cast<uint16_t>(0xF000 | e.descriptors.size())).raw(e.descriptors);
    }
    ByteWriter s;
    s.u8(0).u8(0x02).be16(static_cast<uint16_t>(0xB000 | (13 + body.size()))).be16(1).u8(0xC1).u8(0).u8(0);
    s.be16(0xE000 | 0x100).be16(0xF000).raw(body.bytes).be32(0);
    return packet(pmtPid, true, s.bytes);
  }

  // One PES packet carrying es, spread over as many packets as it needs.
  TsWriter& pes(int pid, std::optional<int64_t> pts, const std::vector<uint8_t>& es, uint8_t streamId = 0xC0) {
    ByteWriter p;
    p.u8(0).u8(0).u8(1).u8(streamId).be16(0).u8(0x80);
    if (pts) {
      const int64_t t = *pts;
      p.u8(0x80).u8(5).u8(static_cast<uint8_t>(0x21 | ((t >> 29) & 0x0E)));
      p.u8(static_cast<uint8_t>(t >> 22)).u8(static_cast<uint8_t>(((t >> 14) & 0xFE) | 1));
      p.u8(static_cast<uint8_t>(t >> 7)).u8(static_cast<uint8_t>(((t << 1) & 0xFE) | 1));
    } else {
      p.u8(0).u8(0);
    }
    p.raw(es);
    for (size_t at = 0; at < p.size(); at += 184) {
      const size_t end = std::min(at + 184, p.size());
      packet(pid, at == 0,
             {p.bytes.begin() + static_cast<std::ptrdiff_t>(at), p.bytes.begin() + static_cast<std::ptrdiff_t>(end)});
    }
    return *this;
  }

  void writeTo(const std::filesystem::path& path) const { out.writeTo(path); }

  ByteWriter out;

 private:
  int packetSize_;
  std::map<int, int> counters_;
};

// Filler bytes that hold no sync pattern of any audio codec.
inline std::vector<uint8_t> filler(size_t n, uint8_t value = 0x11) { return std::vector<uint8_t>(n, value); }

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// An AC-3 frame of 128 bytes (48 kHz, frmsizecod 0) with the given acmod and lfeon.
inline std::vector<uint8_t> ac3Frame(int acmod, int lfeon, uint8_t fill = 0x11) {
  std::vector<uint8_t> f = filler(128, fill);
  f[0] = 0x0B;
  f[1] = 0x77;
  f[4] = 0x00;    // fscod 0, frmsizecod 0
  f[5] = 8 << 3;  // bsid 8
  int at = 3;     // lfeon follows acmod and the mix levels that acmod calls for
  if ((acmod & 1) && acmod != 1) at += 2;
  if (acmod & 4) at += 2;
  if (acmod == 2) at += 2;
  f[6] = static_cast<uint8_t>((acmod << 5) | (lfeon << (7 - at)));
  return f;
}

// An E-AC-3 frame of `words` 16-bit words: 48 kHz, stereo, six blocks.
inline std::vector<uint8_t> eac3Frame(int strmtyp, int substreamid, size_t words, uint8_t fill = 0x11) {
  std::vector<uint8_t> f = filler(words * 2, fill);
  const size_t frmsiz = words - 1;
  f[0] = 0x0B;
  f[1] = 0x77;
  f[2] = static_cast<uint8_t>((strmtyp << 6) | (substreamid << 3) | (frmsiz >> 8));
  f[3] = static_cast<uint8_t>(frmsiz);
  f[4] = (0 << 6) | (3 << 4) | (2 << 1);  // fscod 0, numblkscod 3, acmod 2, no LFE
  f[5] = 16 << 3;                         // bsid 16
  return f;
}

// An ADTS AAC LC frame, 48 kHz stereo, of `length` bytes in all; with a CRC when crc is set.
inline std::vector<uint8_t> adtsFrame(size_t length, bool crc = false, uint8_t fill = 0x11) {
  std::vector<uint8_t> f = filler(length, fill);
  f[0] = 0xFF;
  f[1] = crc ? 0xF0 : 0xF1;
  f[2] = (1 << 6) | (3 << 2);  // LC, 48 kHz
  f[3] = static_cast<uint8_t>((2 << 6) | (length >> 11));
  f[4] = static_cast<uint8_t>(length >> 3);
  f[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
  f[6] = 0xFC;
  return f;
}

}  // namespace qvl::test
