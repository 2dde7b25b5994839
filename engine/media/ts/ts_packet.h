#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qvl::media::ts {

// One 188-byte transport packet that passed the checks every pass applies.
struct Packet {
  int pid = 0;
  bool unitStart = false;  // a PES packet or a section begins in this packet
  const uint8_t* payload = nullptr;
  size_t payloadLength = 0;
};

// The packet whose sync byte is at p (188 bytes must be readable there); empty when the sync
// byte is wrong, it carries no payload, or its adaptation field overruns the packet.
std::optional<Packet> parsePacket(const uint8_t* p);

// The PTS of a PES header at p (len bytes readable), 33 bits as stored. When p begins a PES
// header, headerLength (if given) receives the bytes to skip to the elementary data.
std::optional<int64_t> pesPts(const uint8_t* p, size_t len, size_t* headerLength = nullptr);

// pts moved by whole 2^33 periods to lie within 2^32 of ref (exactly 2^32 away is kept).
int64_t unwrap(int64_t pts, int64_t ref);

}  // namespace qvl::media::ts
