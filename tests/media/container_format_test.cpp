#include "media/container_format.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::media {
namespace {

std::vector<uint8_t> bytes(const std::string& text, size_t size = 0) {
  std::vector<uint8_t> b(text.begin(), text.end());
  if (b.size() < size) b.resize(size, 0);
  return b;
}

std::vector<uint8_t> transportStream(size_t packetSize, size_t syncOffset) {
  std::vector<uint8_t> b(packetSize * 4, 0);
  for (size_t k = 0; k < 4; ++k) b[k * packetSize + syncOffset] = 0x47;
  return b;
}

std::vector<uint8_t> partitionAt(size_t offset, size_t size) {
  const uint8_t key[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
  std::vector<uint8_t> b(size, 0);
  for (size_t i = 0; i < sizeof key && offset + i < size; ++i) b[offset + i] = key[i];
  return b;
}

TEST(ContainerFormat, OneDetectionForEveryReader) {
  struct Case {
    const char* what;
    std::vector<uint8_t> head;
    ContainerFormat expected;
  };
  std::vector<uint8_t> waveWithPartition = partitionAt(100, 1000);
  const std::string riff("RIFF\x10\0\0\0WAVE", 12);
  std::copy(riff.begin(), riff.end(), waveWithPartition.begin());
  const std::vector<Case> cases = {
      {"RIFF WAVE", bytes(std::string("RIFF\0\0\0\0WAVEfmt ", 16)), ContainerFormat::wave},
      {"RF64 WAVE", bytes(std::string("RF64\xff\xff\xff\xffWAVE", 12)), ContainerFormat::wave},
      {"BW64 WAVE", bytes(std::string("BW64\0\0\0\0WAVE", 12)), ContainerFormat::wave},
      {"RIFF AVI", bytes(std::string("RIFF\0\0\0\0AVI ", 12)), ContainerFormat::other},
      {"ftyp",
       bytes(std::string("\0\0\0\x18"
                         "ftypisom",
                         12)),
       ContainerFormat::mp4},
      {"QuickTime wide",
       bytes(std::string("\0\0\0\x08"
                         "wide",
                         8),
             12),
       ContainerFormat::mp4},
      {"box type in 11 bytes",
       bytes(std::string("\0\0\0\x18"
                         "ftypiso",
                         11)),
       ContainerFormat::other},
      {"EBML", bytes("\x1A\x45\xDF\xA3"), ContainerFormat::matroska},
      {"188-byte packets", transportStream(188, 0), ContainerFormat::transportStream},
      {"192-byte packets", transportStream(192, 4), ContainerFormat::transportStream},
      {"partition after run-in", partitionAt(1000, 2000), ContainerFormat::mxf},
      {"partition ending at the head's end", partitionAt(kFormatHeadBytes - 14, kFormatHeadBytes + 100),
       ContainerFormat::mxf},
      {"partition past the head", partitionAt(kFormatHeadBytes - 13, kFormatHeadBytes + 100), ContainerFormat::other},
      {"a signature at the start wins over a partition inside", waveWithPartition, ContainerFormat::wave},
      {"empty", {}, ContainerFormat::other},
  };
  for (const Case& c : cases) EXPECT_EQ(detectFormat(c.head.data(), c.head.size()), c.expected) << c.what;
}

TEST(ContainerFormat, NamesEveryFormat) {
  EXPECT_STREQ(toString(ContainerFormat::transportStream), "transport stream");
  EXPECT_STREQ(toString(static_cast<ContainerFormat>(99)), "?");
}

}  // namespace
}  // namespace qvl::media
