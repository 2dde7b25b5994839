#include "media/ts/ts_packet.h"

#include <algorithm>

namespace qvl::media::ts {

namespace {
constexpr size_t kPacket = 188;
constexpr int64_t kWrap = int64_t{1} << 33;
constexpr int64_t kHalfWrap = int64_t{1} << 32;
}  // namespace

std::optional<Packet> parsePacket(const uint8_t* p) {
  if (p[0] != 0x47 || !(p[3] & 0x10)) return std::nullopt;
  size_t start = 4;
  if ((p[3] & 0x30) == 0x30) {
    if (p[4] > 182) return std::nullopt;
    start = 5 + p[4];
  }
  Packet packet;
  packet.pid = ((p[1] & 0x1F) << 8) | p[2];
  packet.unitStart = (p[1] & 0x40) != 0;
  packet.payload = p + start;
  packet.payloadLength = kPacket - start;
  return packet;
}

std::optional<int64_t> pesPts(const uint8_t* p, size_t len, size_t* headerLength) {
  if (len < 9 || p[0] != 0 || p[1] != 0 || p[2] != 1) return std::nullopt;
  switch (p[3]) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
      // stream_ids without the optional PES header
      if (headerLength) *headerLength = 6;
      return std::nullopt;
    default:
      break;
  }
  if (headerLength) *headerLength = std::min<size_t>(9 + p[8], len);
  if (len < 14 || !(p[7] & 0x80)) return std::nullopt;
  return (int64_t{p[9] & 0x0E} << 29) | (int64_t{p[10]} << 22) | (int64_t{p[11] & 0xFE} << 14) | (int64_t{p[12]} << 7) |
         (int64_t{p[13]} >> 1);
}

int64_t unwrap(int64_t pts, int64_t ref) {
  // Counts whole periods instead of looping: a hostile reference could be far away.
  if (pts - ref > kHalfWrap) pts -= ((pts - ref - kHalfWrap + kWrap - 1) / kWrap) * kWrap;
  if (ref - pts > kHalfWrap) pts += ((ref - pts - kHalfWrap + kWrap - 1) / kWrap) * kWrap;
  return pts;
}

}  // namespace qvl::media::ts
