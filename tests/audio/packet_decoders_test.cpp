#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "audio/detail/codec_selection.h"
#include "audio/detail/platform_packet_decoder.h"
#include "support/test_paths.h"

namespace qvl::audio::detail {
namespace {

using Planes = std::vector<std::vector<float>>;

CodecParams pcm(int bits, int channels, bool bigEndian = false, bool isFloat = false, bool signedBytes = false) {
  CodecParams p;
  p.codec = Codec::pcm;
  p.sampleRate = 48000;
  p.channels = channels;
  p.bits = bits;
  p.bigEndian = bigEndian;
  p.isFloat = isFloat;
  p.signedBytes = signedBytes;
  return p;
}

std::string factoryError(const CodecParams& params) {
  std::string err;
  auto decoder = makePacketDecoder(params, err);
  return decoder ? "" : err;
}

TEST(CodecSelection, FactoryErrors) {
  CodecParams noRate = pcm(16, 2);
  noRate.sampleRate = 0;
  CodecParams noChannels = pcm(16, 2);
  noChannels.channels = 0;
  noChannels.codec = Codec::aac;
  CodecParams tooMany = pcm(16, 1'000'000'000);
  CodecParams unsupported = pcm(16, 2);
  unsupported.codec = Codec::unsupported;
  CodecParams beyond = pcm(16, 2);
  beyond.codec = static_cast<Codec>(9);
  CodecParams opus6 = pcm(16, 6);
  opus6.codec = Codec::opus;

  const std::pair<CodecParams, const char*> cases[] = {
      {noRate, "invalid audio parameters"},
      {noChannels, "invalid audio parameters"},
      {tooMany, "invalid audio parameters"},
      {pcm(12, 2), "unsupported PCM"},
      {pcm(0, 2), "unsupported PCM"},
      {pcm(72, 2), "unsupported PCM"},
      // Widths with no conversion are refused rather than decoded to silence.
      {pcm(40, 2), "unsupported PCM"},
      {pcm(64, 2), "unsupported PCM"},
      {pcm(16, 2, false, true), "unsupported PCM"},
      {unsupported, "unsupported audio codec"},
      {beyond, "unsupported audio codec"},
      {opus6, "Opus: missing header"},
      {pcm(16, 2), ""},
      {pcm(64, 2, true, true), ""},
  };
  for (const auto& [params, expected] : cases)
    EXPECT_EQ(factoryError(params), expected) << params.bits << " " << codecName(params.codec);
}

Planes decodePcm(const CodecParams& params, std::vector<uint8_t> bytes) {
  std::string err;
  auto decoder = makePacketDecoder(params, err);
  EXPECT_TRUE(decoder) << err;
  Planes planes;
  EXPECT_TRUE(decoder->decode(bytes.data(), bytes.size(), planes));
  return planes;
}

TEST(CodecSelection, Ac3GoesToTheOwnDecoderOnlyWhenAsked) {
  CodecParams ac3 = pcm(16, 7);
  ac3.codec = Codec::ac3;
  // Seven channels: the platform decoder takes them, the engine's own decoder refuses them.
  unsetenv("QVL_AC3_OWN");
  EXPECT_EQ(factoryError(ac3), "");
  setenv("QVL_AC3_OWN", "", 1);  // any value, the empty one included
  EXPECT_EQ(factoryError(ac3), "AC-3: unsupported channel count");
  ac3.codec = Codec::eac3;
  EXPECT_EQ(factoryError(ac3), "AC-3: unsupported channel count");
  unsetenv("QVL_AC3_OWN");
}

TEST(PcmPacketDecoder, ConvertsEveryWidthExactly) {
  struct Case {
    CodecParams params;
    std::vector<uint8_t> bytes;
    std::vector<float> expected;  // the first channel
  };
  const Case cases[] = {
      {pcm(8, 1), {0x00, 0x80, 0xFF}, {-1.0f, 0.0f, 0.9921875f}},
      // QuickTime 8-bit "twos"/"sowt" is two's complement.
      {pcm(8, 1, false, false, true), {0x80, 0x00, 0x7F, 0xFF}, {-1.0f, 0.0f, 0.9921875f, -0.0078125f}},
      {pcm(16, 1), {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 32767.0f / 32768.0f}},
      {pcm(16, 1, true), {0x80, 0x00, 0x00, 0x01}, {-1.0f, 1.0f / 32768.0f}},
      {pcm(24, 1, true), {0x80, 0x00, 0x00}, {-1.0f}},
      {pcm(24, 1), {0x00, 0x00, 0x80, 0x01, 0x00, 0x00}, {-1.0f, 1.0f / 8388608.0f}},
      {pcm(32, 1), {0x00, 0x00, 0x00, 0x80}, {-1.0f}},
      {pcm(32, 1, false, true), {0x00, 0x00, 0x40, 0x3F}, {0.75f}},
      {pcm(64, 1, true, true), {0x3F, 0xD0, 0, 0, 0, 0, 0, 0}, {0.25f}},
  };
  for (const Case& c : cases) {
    const Planes planes = decodePcm(c.params, c.bytes);
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes[0], c.expected) << c.params.bits << (c.params.bigEndian ? " BE" : " LE");
  }
}

TEST(PcmPacketDecoder, WholeFramesOnlyAndAppends) {
  std::string err;
  auto decoder = makePacketDecoder(pcm(16, 2), err);
  const uint8_t bytes[10] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
  Planes planes;
  ASSERT_TRUE(decoder->decode(bytes, sizeof bytes, planes));
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0].size(), 2u);  // the last 2 bytes are not a whole frame
  ASSERT_TRUE(decoder->decode(bytes, sizeof bytes, planes));
  EXPECT_EQ(planes[1], (std::vector<float>{2.0f / 32768, 4.0f / 32768, 2.0f / 32768, 4.0f / 32768}));
  Planes empty;
  ASSERT_TRUE(decoder->decode(bytes, 3, empty));
  EXPECT_EQ(empty.size(), 2u);
  EXPECT_TRUE(empty[0].empty());
}

TEST(CodecSelection, AscFromAdts) {
  const uint8_t lcStereo48k[7] = {0xFF, 0xF1, 0x4C, 0x80, 0x00, 0x1F, 0xFC};
  EXPECT_EQ(ascFromAdts(lcStereo48k), (std::vector<uint8_t>{0x11, 0x90}));
}

// OpusHead with the given channel count, mapping family and mapping table.
std::vector<uint8_t> opusHead(int channels, int family, std::vector<uint8_t> table = {}) {
  std::vector<uint8_t> head = {'O',
                               'p',
                               'u',
                               's',
                               'H',
                               'e',
                               'a',
                               'd',
                               1,
                               static_cast<uint8_t>(channels),
                               0x38,
                               0x01,
                               0x80,
                               0xBB,
                               0,
                               0,
                               0,
                               0,
                               static_cast<uint8_t>(family)};
  head.insert(head.end(), table.begin(), table.end());
  return head;
}

CodecParams opusParams(std::vector<uint8_t> extradata, int channels = 2) {
  CodecParams p;
  p.codec = Codec::opus;
  p.sampleRate = 48000;
  p.channels = channels;
  p.extradata = std::move(extradata);
  return p;
}

TEST(OpusPacketDecoder, HeaderRules) {
  const std::vector<uint8_t> table51 = {4, 2, 0, 4, 1, 2, 3, 5};  // streams, coupled, mapping
  std::vector<uint8_t> zeroVersion = opusHead(2, 0);
  zeroVersion[8] = 0;  // not a header: the parameters' channel count rules
  const std::pair<CodecParams, const char*> cases[] = {
      {opusParams(opusHead(2, 0)), ""},
      {opusParams(opusHead(6, 1, table51), 6), ""},
      {opusParams(opusHead(6, 0), 6), "Opus: unsupported channel mapping"},
      {opusParams(opusHead(6, 1, {4, 2, 0, 4}), 6), "Opus: unsupported channel mapping"},
      {opusParams({}, 1), ""},
      {opusParams({}, 6), "Opus: missing header"},
      {opusParams(zeroVersion, 6), "Opus: missing header"},
      {opusParams(opusHead(0, 1, {0, 0}), 2), "Opus decoder failed"},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(factoryError(params), expected) << params.extradata.size();
}

TEST(OpusPacketDecoder, DecodesPacketsAndRejectsCorruptOnes) {
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
  ASSERT_EQ(error, OPUS_OK);
  std::vector<float> pcmIn(960 * 2);
  for (size_t i = 0; i < 960; ++i) pcmIn[2 * i] = pcmIn[2 * i + 1] = 0.5f * std::sin(0.06f * static_cast<float>(i));
  std::vector<uint8_t> packet(4000);
  const int size = opus_encode_float(encoder, pcmIn.data(), 960, packet.data(), static_cast<int>(packet.size()));
  opus_encoder_destroy(encoder);
  ASSERT_GT(size, 0);

  std::string err;
  auto decoder = makePacketDecoder(opusParams(opusHead(2, 0)), err);
  ASSERT_TRUE(decoder) << err;
  Planes first;
  ASSERT_TRUE(decoder->decode(packet.data(), static_cast<size_t>(size), first));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].size(), 960u);

  Planes untouched = {{1.0f}};
  const uint8_t corrupt[3] = {0xFF, 0xFF, 0xFF};  // code 3 with an impossible frame count
  EXPECT_FALSE(decoder->decode(corrupt, sizeof corrupt, untouched));
  EXPECT_EQ(untouched, (Planes{{1.0f}}));

  decoder->reset();
  Planes again;
  ASSERT_TRUE(decoder->decode(packet.data(), static_cast<size_t>(size), again));
  EXPECT_EQ(again, first);  // after a reset a packet decodes as if it were the first
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PlatformPacketDecoder, AacPacketsMatchTheReferenceDecode) {
  const std::vector<uint8_t> adts = readFile(test::fixture("codec_aac_stereo.aac"));
  const std::vector<uint8_t> raw = readFile(test::fixture("codec_aac_stereo.f32"));
  ASSERT_GT(adts.size(), 7u);
  std::vector<float> reference(raw.size() / 4);
  std::memcpy(reference.data(), raw.data(), reference.size() * 4);

  CodecParams params;
  params.codec = Codec::aac;
  params.sampleRate = 48000;
  params.channels = 2;
  params.extradata = ascFromAdts(adts.data());
  std::string err;
  auto decoder = makePacketDecoder(params, err);
  ASSERT_TRUE(decoder) << err;

  Planes planes;
  size_t packets = 0;
  for (size_t at = 0; at + 7 <= adts.size();) {
    const size_t frameLength = ((adts[at + 3] & 3u) << 11) | (adts[at + 4] << 3) | (adts[at + 5] >> 5);
    const size_t header = (adts[at + 1] & 1) ? 7 : 9;
    ASSERT_GE(frameLength, header);
    ASSERT_LE(at + frameLength, adts.size());
    ASSERT_TRUE(decoder->decode(adts.data() + at + header, frameLength - header, planes));
    at += frameLength;
    ++packets;
  }
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0].size(), packets * 1024);
  ASSERT_EQ(planes[0].size() * 2, reference.size());
  for (size_t j = 0; j < planes[0].size(); ++j)
    for (size_t c = 0; c < 2; ++c) ASSERT_NEAR(planes[c][j], reference[2 * j + c], 1e-6) << j;

  // A damaged packet is an error, not silent success.
  const std::vector<uint8_t> garbage(200, 0xA5);
  Planes out;
  EXPECT_FALSE(decoder->decode(garbage.data(), garbage.size(), out));
}

TEST(PlatformPacketDecoder, RefusesCodecsItDoesNotHandle) {
  CodecParams opus = opusParams({});
  std::string err;
  EXPECT_FALSE(makePlatformPacketDecoder(opus, err));
  EXPECT_EQ(err, "unsupported audio codec");
}

}  // namespace
}  // namespace qvl::audio::detail
