#include "media/container_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/mxf/mxf_reader.h"
#include "media/ts/ts_file.h"

namespace qvl::media {
namespace {

bool isWave(const uint8_t* b, size_t n) {
  if (n < 12 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;
  return std::memcmp(b, "RIFF", 4) == 0 || std::memcmp(b, "RF64", 4) == 0 || std::memcmp(b, "BW64", 4) == 0;
}

bool isMp4(const uint8_t* b, size_t n) {
  if (n < 12) return false;
  for (const char* type : {"ftyp", "moov", "mdat", "wide", "free", "skip"})
    if (std::memcmp(b + 4, type, 4) == 0) return true;
  return false;
}

bool isMatroska(const uint8_t* b, size_t n) {
  return n >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3;
}

}  // namespace

const char* toString(ContainerFormat format) {
  switch (format) {
    case ContainerFormat::other:
      return "other";
    case ContainerFormat::wave:
      return "wave";
    case ContainerFormat::mp4:
      return "mp4";
    case ContainerFormat::matroska:
      return "matroska";
    case ContainerFormat::transportStream:
      return "transport stream";
    case ContainerFormat::mxf:
      return "mxf";
  }
  return "?";
}

ContainerFormat detectFormat(const uint8_t* head, size_t size) {
  if (isWave(head, size)) return ContainerFormat::wave;
  if (isMp4(head, size)) return ContainerFormat::mp4;
  if (isMatroska(head, size)) return ContainerFormat::matroska;
  if (ts::packetSizeOf(head, std::min(size, ts::kProbeBytes)) != 0) return ContainerFormat::transportStream;
  if (mxf::findPartition(head, std::min<uint64_t>(size, kFormatHeadBytes))) return ContainerFormat::mxf;
  return ContainerFormat::other;
}

ContainerFormat detectFormat(const OpenFile& file) {
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file.size(), kFormatHeadBytes)));
  return detectFormat(head.data(), file.readAt(0, head.data(), head.size()));
}

ContainerFormat detectFormat(const std::filesystem::path& path) {
  const OpenFile::Result opened = OpenFile::open(path);
  return opened.file ? detectFormat(*opened.file) : ContainerFormat::other;
}

}  // namespace qvl::media
