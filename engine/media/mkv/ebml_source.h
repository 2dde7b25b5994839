#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvl::media::mkv {

// Stated size of an element whose size bits are all set: it runs to the end of its parent.
inline constexpr uint64_t kUnknownSize = ~uint64_t{0};
// Larger payloads read as empty: no single value or block of a real file comes near it.
inline constexpr uint64_t kMaxPayload = 64ull << 20;

// One element header.
struct Elem {
  uint32_t id = 0;     // 1 to 4 bytes, marker bits kept
  uint64_t size = 0;   // payload bytes, or kUnknownSize
  uint64_t start = 0;  // file offset of the first payload byte

  bool unknownSize() const { return size == kUnknownSize; }
  // start + size, saturating instead of wrapping on hostile sizes.
  uint64_t end() const { return size > ~start ? ~uint64_t{0} : start + size; }
};

// A variable-length integer: length from the leading zero bits of its first byte, marker bit removed.
struct Vint {
  uint64_t value = 0;
  int length = 0;  // 1 to 8 bytes
};

// Nothing when the first byte is zero or the integer runs past `bytes`.
std::optional<Vint> readVint(std::span<const uint8_t> bytes);

// Reads elements of one file. Every read is bounded by `size`, the bytes the file really has.
// Small reads are served from a window of the file, so a walk over thousands of small elements
// costs few file reads.
class Src {
 public:
  // `windowBytes`: how much one small read fetches. Walks that jump from header to header (the
  // cluster index) want it small; readers of consecutive blocks want it large.
  Src(std::istream* stream, uint64_t fileSize, size_t windowBytes = kBlockWindow)
      : in(stream), size(fileSize), windowBytes_(windowBytes) {}

  static constexpr size_t kBlockWindow = 64 * 1024;
  static constexpr size_t kHeaderWindow = 1024;

  std::istream* in;  // not owned
  uint64_t size;     // file size in bytes

  // The stream's size, found by seeking to its end; 0 when it cannot seek.
  static uint64_t measure(std::istream& stream);

  // Reads the header at `offset` with one read of at most 12 bytes.
  bool elem(uint64_t offset, Elem& out);
  // The whole payload; empty when over kMaxPayload, past the end of the file or cut short.
  std::vector<uint8_t> payload(const Elem& e);

  // Big-endian unsigned number; an over-long payload keeps its last 8 bytes, an unreadable one is 0.
  uint64_t unsignedValue(const Elem& e);
  // Big-endian two's-complement number of up to 8 bytes; otherwise 0.
  int64_t signedValue(const Elem& e);
  // A double of 8 bytes or a single of 4 widened; any other length is 0.
  double floatValue(const Elem& e);
  // The payload up to its first zero byte.
  std::string textValue(const Elem& e);

  // Reads exactly `count` bytes at `offset`; false when fewer arrive.
  bool readAt(uint64_t offset, uint8_t* out, size_t count);

 private:
  // Whether the payload lies wholly inside the file and under kMaxPayload.
  bool readable(const Elem& e) const;
  bool readStream(uint64_t offset, uint8_t* out, size_t count);

  size_t windowBytes_;
  std::vector<uint8_t> window;  // the file's bytes from windowStart
  uint64_t windowStart = 0;
};

// Visits the children that begin before `end`, from `begin`. Stops at a child whose header cannot
// be read or whose size is unknown, or when the positions stop advancing. `visit` returns false to
// stop early: the walk then gives that child's offset; otherwise it gives nothing.
template <class Visit>
std::optional<uint64_t> walkChildren(Src& src, uint64_t begin, uint64_t end, Visit&& visit) {
  uint64_t pos = begin;
  while (pos < end) {
    Elem child;
    if (!src.elem(pos, child) || child.unknownSize()) return std::nullopt;
    if (!visit(child)) return pos;
    const uint64_t next = child.end();
    if (next <= pos) break;
    pos = next;
  }
  return std::nullopt;
}

// The end of a master element's children: its own end, capped at `limit`; `limit` for the unknown size.
inline uint64_t childEnd(const Elem& parent, uint64_t limit) {
  return parent.unknownSize() ? limit : std::min(parent.end(), limit);
}

}  // namespace qvl::media::mkv
