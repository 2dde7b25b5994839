#include "media/mkv/ebml_source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "foundation/byte_order.h"

namespace qvl::media::mkv {

std::optional<Vint> readVint(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes[0] == 0) return std::nullopt;
  const int length = std::countl_zero(bytes[0]) + 1;
  if (static_cast<size_t>(length) > bytes.size()) return std::nullopt;
  Vint v{static_cast<uint64_t>(bytes[0] & (0xFF >> length)), length};
  for (int i = 1; i < length; ++i) v.value = (v.value << 8) | bytes[i];
  return v;
}

uint64_t Src::measure(std::istream& stream) {
  stream.clear();
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.tellg();
  return end > 0 ? static_cast<uint64_t>(end) : 0;
}

bool Src::readStream(uint64_t offset, uint8_t* out, size_t count) {
  if (!in) return false;
  in->clear();
  in->seekg(static_cast<std::streamoff>(offset));
  in->read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
  return static_cast<size_t>(in->gcount()) == count;
}

bool Src::readAt(uint64_t offset, uint8_t* out, size_t count) {
  if (offset > size || count > size - offset) return false;
  if (count >= windowBytes_) return readStream(offset, out, count);
  const bool inWindow =
      offset >= windowStart && offset - windowStart <= window.size() && count <= window.size() - (offset - windowStart);
  if (!inWindow) {
    window.resize(static_cast<size_t>(std::min<uint64_t>(windowBytes_, size - offset)));
    if (!readStream(offset, window.data(), window.size())) {
      window.clear();
      return false;
    }
    windowStart = offset;
  }
  std::memcpy(out, window.data() + (offset - windowStart), count);
  return true;
}

bool Src::elem(uint64_t offset, Elem& out) {
  const uint64_t remaining = offset < size ? size - offset : 0;
  if (remaining < 2) return false;
  std::array<uint8_t, 12> head{};
  const size_t got = static_cast<size_t>(std::min<uint64_t>(remaining, head.size()));
  if (!readAt(offset, head.data(), got)) return false;

  const uint8_t first = head[0];
  if (first < 0x10) return false;
  const int idLength = std::countl_zero(first) + 1;
  if (remaining <= static_cast<uint64_t>(idLength)) return false;
  uint32_t id = 0;
  for (int i = 0; i < idLength; ++i) id = (id << 8) | head[i];

  const auto size = readVint(std::span(head).subspan(idLength, got - idLength));
  if (!size) return false;
  const uint64_t allOnes = (uint64_t{1} << (7 * size->length)) - 1;
  out.id = id;
  out.size = size->value == allOnes ? kUnknownSize : size->value;
  out.start = offset + idLength + size->length;
  return true;
}

bool Src::readable(const Elem& e) const { return e.size <= kMaxPayload && e.start <= size && e.size <= size - e.start; }

std::vector<uint8_t> Src::payload(const Elem& e) {
  if (!readable(e)) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(e.size));
  if (!bytes.empty() && !readAt(e.start, bytes.data(), bytes.size())) return {};
  return bytes;
}

uint64_t Src::unsignedValue(const Elem& e) {
  if (!readable(e)) return 0;
  // Bytes before the last 8 are shifted out anyway, so only those are read.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(e.size, 8));
  std::array<uint8_t, 8> bytes{};
  if (!readAt(e.start + e.size - count, bytes.data(), count)) return 0;
  return loadBigEndian(bytes.data(), count);
}

int64_t Src::signedValue(const Elem& e) {
  if (e.size == 0 || e.size > 8) return 0;
  const unsigned unused = static_cast<unsigned>(64 - 8 * e.size);
  // Shifting the sign bit to the top and back extends it.
  return static_cast<int64_t>(unsignedValue(e) << unused) >> unused;
}

double Src::floatValue(const Elem& e) {
  if (e.size != 4 && e.size != 8) return 0;
  const uint64_t bits = unsignedValue(e);
  if (e.size == 8) return std::bit_cast<double>(bits);
  return std::bit_cast<float>(static_cast<uint32_t>(bits));
}

std::string Src::textValue(const Elem& e) {
  const std::vector<uint8_t> bytes = payload(e);
  const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), zero);
}

}  // namespace qvl::media::mkv
