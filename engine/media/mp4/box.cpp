#include "media/mp4/box.h"

#include <fstream>
#include <limits>

namespace qvl::media::mp4 {

std::vector<Box> children(const uint8_t* first, const uint8_t* end) {
  std::vector<Box> boxes;
  const uint8_t* p = first;
  while (end - p >= 8) {
    const uint64_t remaining = static_cast<uint64_t>(end - p);
    uint64_t size = loadBe32(p);
    uint64_t header = 8;
    if (size == 0) {
      size = remaining;
    } else if (size == 1) {
      if (remaining < 16) break;
      size = loadBe64(p + 8);
      header = 16;
    }
    if (size > remaining || size < header) break;
    boxes.push_back(Box{std::string(reinterpret_cast<const char*>(p + 4), 4), p + header, size - header});
    p += size;
  }
  return boxes;
}

std::optional<Box> firstChild(const std::vector<Box>& boxes, const char* type) {
  for (const Box& box : boxes)
    if (box.type == type) return box;
  return std::nullopt;
}

bool readAt(std::istream& in, uint64_t offset, uint64_t count, std::vector<uint8_t>& out) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<std::streamoff>::max()) ||
      count > static_cast<uint64_t>(std::numeric_limits<std::streamsize>::max()))
    return false;
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return false;
  out.assign(count, 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
  return static_cast<uint64_t>(in.gcount()) == count;
}

bool readAll(const std::filesystem::path& path, uint64_t offset, uint64_t count, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  return in && readAt(in, offset, count, out);
}

}  // namespace qvl::media::mp4
