#include "audio/detail/pcm_decoder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "support/file_access_count.h"
#include "support/mxf_builder.h"
#include "support/test_paths.h"
#include "support/wave_builder.h"

namespace qvl::audio::detail {
namespace {

// Every block of a decoder, with the frame counts of the blocks.
struct Decoded {
  std::vector<std::vector<float>> planes;
  std::vector<int32_t> blockFrames;
};

Decoded decodeAll(AudioDecoder& decoder, int channels) {
  Decoded out;
  out.planes.resize(channels);
  DecodedBlock block;
  int64_t expectedStart = 0;
  while (decoder.next(block, nullptr) == kReadData) {
    EXPECT_EQ(block.start, expectedStart);
    expectedStart += block.frames;
    out.blockFrames.push_back(block.frames);
    for (int c = 0; c < channels; ++c)
      out.planes[c].insert(out.planes[c].end(), block.planes[c].begin(), block.planes[c].begin() + block.frames);
  }
  EXPECT_EQ(decoder.next(block, nullptr), kReadEnd);
  EXPECT_EQ(decoder.decodeErrors, 0);
  return out;
}

std::unique_ptr<AudioDecoder> openBytes(const test::TempDir& dir, const test::ByteWriter& w, AudioStreamDesc& desc,
                                        std::string& err) {
  const auto path = dir.path() / "test.wav";
  w.writeTo(path);
  return openWav(path, desc, err);
}

TEST(PcmDecoder, WaveBlocksSeekAndExactSamples) {
  AudioStreamDesc desc;
  std::string err;
  auto decoder = openWav(test::fixture("wave_s16_stereo.wav"), desc, err);
  ASSERT_TRUE(decoder) << err;
  EXPECT_EQ(desc.index, 0);
  EXPECT_EQ(desc.codec, "pcm_s16le");
  EXPECT_EQ(desc.sampleRate, 44100);
  EXPECT_EQ(desc.channels, 2);
  EXPECT_EQ(desc.layout, "stereo");
  EXPECT_EQ(desc.timeBase, Rational(1, 44100));
  EXPECT_EQ(desc.startOffset, 0);
  EXPECT_EQ(desc.length, 44100);

  const Decoded all = decodeAll(*decoder, 2);
  EXPECT_EQ(all.blockFrames, (std::vector<int32_t>{16384, 16384, 11332}));
  // ffmpeg's own decoding of the same file, as raw interleaved samples.
  const std::string raw = test::fileBytes(test::fixture("wave_s16_stereo.s16"));
  ASSERT_EQ(raw.size(), 44100u * 4);
  for (size_t j = 0; j < 44100; ++j)
    for (int c = 0; c < 2; ++c) {
      const auto s = static_cast<int16_t>(loadLe16(reinterpret_cast<const uint8_t*>(raw.data()) + j * 4 + c * 2));
      ASSERT_EQ(all.planes[c][j] * 32768.0f, static_cast<float>(s)) << j;
    }

  EXPECT_TRUE(decoder->seek(30000));
  DecodedBlock block;
  ASSERT_EQ(decoder->next(block, nullptr), kReadData);
  EXPECT_EQ(block.start, 30000);
  EXPECT_EQ(block.frames, 14100);
  EXPECT_EQ(block.planes[1][0], all.planes[1][30000]);
}

TEST(PcmDecoder, Rf64AndBw64DecodeLikeTheRiffOriginal) {
  AudioStreamDesc desc;
  std::string err;
  auto original = openWav(test::fixture("wave_s16_stereo.wav"), desc, err);
  ASSERT_TRUE(original);
  const Decoded expected = decodeAll(*original, 2);

  test::TempDir dir;
  const auto bw64 = dir.path() / "copy.wav";
  std::filesystem::copy_file(test::fixture("wave_s16_stereo_rf64.wav"), bw64);
  std::fstream patch(bw64, std::ios::in | std::ios::out | std::ios::binary);
  patch.write("BW64", 4);
  patch.close();

  for (const auto& path : {test::fixture("wave_s16_stereo_rf64.wav"), bw64}) {
    auto decoder = openWav(path, desc, err);
    ASSERT_TRUE(decoder) << path;
    EXPECT_EQ(desc.length, 44100);
    EXPECT_EQ(decodeAll(*decoder, 2).planes, expected.planes) << path;
  }
}

TEST(PcmDecoder, SampleConversions) {
  const struct {
    const char* name;
    uint16_t formatTag;
    uint16_t bits;
    std::vector<uint8_t> pcm;  // mono
    const char* codec;
    std::vector<float> values;
  } cases[] = {
      {"u8", 1, 8, {0x00, 0x80, 0xFF}, "pcm_u8", {-1.0f, 0.0f, 0.9921875f}},
      {"s16", 1, 16, {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00}, "pcm_s16le", {-1.0f, 32767 / 32768.0f, 1 / 32768.0f}},
      {"s24",
       1,
       24,
       {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x40},
       "pcm_s24le",
       {-1.0f, -1 / 8388608.0f, 0.5f}},
      {"s32", 1, 32, {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40}, "pcm_s32le", {-1.0f, 0.5f}},
      {"f32", 3, 32, {0x00, 0x00, 0xC0, 0x3F}, "pcm_f32le", {1.5f}},
      // 0.1 as a double: the nearest float, not a truncation.
      {"f64", 3, 64, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, "pcm_f64le", {0.1f}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    AudioStreamDesc desc;
    std::string err;
    auto decoder = openBytes(dir, test::pcmWave(1, 48000, c.bits, c.pcm, c.formatTag), desc, err);
    ASSERT_TRUE(decoder) << c.name;
    EXPECT_EQ(desc.codec, c.codec) << c.name;
    EXPECT_EQ(desc.layout, "mono");
    EXPECT_EQ(decodeAll(*decoder, 1).planes[0], c.values) << c.name;
  }
}

TEST(PcmDecoder, FilesLeftToOtherOpeners) {
  const struct {
    const char* name;
    test::ByteWriter file;
  } cases[] = {
      {"12-bit", test::pcmWave(1, 48000, 12, std::vector<uint8_t>(8, 0))},
      {"20-bit", test::pcmWave(1, 48000, 20, std::vector<uint8_t>(9, 0))},
      {"a-law", test::pcmWave(1, 8000, 8, std::vector<uint8_t>(8, 0), 6)},
      {"adpcm", test::pcmWave(1, 48000, 4, std::vector<uint8_t>(8, 0), 2)},
      {"float 24", test::pcmWave(1, 48000, 24, std::vector<uint8_t>(9, 0), 3)},
      {"no data", test::waveFile({{"fmt ", test::fmtPayload(1, 1, 48000, 16, 2), {}}})},
      {"no channels", test::pcmWave(0, 48000, 16, std::vector<uint8_t>(8, 0), 1, 2)},
      {"not wave", test::ByteWriter().str("OggS").zeros(60)},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    AudioStreamDesc desc;
    std::string err;
    EXPECT_FALSE(openBytes(dir, c.file, desc, err)) << c.name;
    EXPECT_EQ(err, "") << c.name;
  }
}

// A frame narrower than its samples would make conversion read past the buffer.
// The holes of a sparse file are not read: their frames come out as the zero bytes they hold
// would (-1 in offset-binary 8-bit), sample for sample.
TEST(PcmDecoder, HolesOfASparseFileComeOutAsZeroBytesUnread) {
  test::TempDir dir;
  constexpr uint32_t kHoleBytes = 64 << 20;
  for (const auto& [bits, silence] : {std::pair{8, -1.0f}, std::pair{16, 0.0f}}) {
    const std::vector<uint8_t> start(4000, 0x40);  // data ahead of the hole
    const auto path = dir.path() / ("sparse" + std::to_string(bits) + ".wav");
    const test::ByteWriter head = test::pcmWaveHead(2, 48000, static_cast<uint16_t>(bits), start.size() + kHoleBytes);
    test::ByteWriter whole = head;
    whole.bytes.insert(whole.bytes.end(), start.begin(), start.end());
    whole.writeTo(path);
    std::filesystem::resize_file(path, head.size() + start.size() + kHoleBytes);

    AudioStreamDesc desc;
    std::string err;
    const test::FileAccessCount access(path);
    auto decoder = openWav(path, desc, err);
    ASSERT_TRUE(decoder) << err;
    const Decoded all = decodeAll(*decoder, 2);
    EXPECT_LT(access.bytesRead(), uint64_t{1} << 20) << bits;  // the hole is 64 MiB
    const size_t frames = (start.size() + kHoleBytes) / (bits / 4);
    ASSERT_EQ(all.planes[1].size(), frames) << bits;
    EXPECT_NE(all.planes[1][0], silence) << bits;
    EXPECT_TRUE(std::all_of(all.planes[1].begin() + 8192, all.planes[1].end(), [&](float x) { return x == silence; }))
        << bits;
  }
}

TEST(PcmDecoder, RefusesBlockAlignSmallerThanTheSamples) {
  test::TempDir dir;
  AudioStreamDesc desc;
  std::string err;
  EXPECT_FALSE(openBytes(dir, test::pcmWave(2, 48000, 24, std::vector<uint8_t>(60, 0), 1, 3), desc, err));
  EXPECT_EQ(err, "Cannot open");
}

TEST(PcmDecoder, TruncatedDataYieldsTheWholeFramesPresent) {
  test::TempDir dir;
  auto file = test::waveFile(
      {{"fmt ", test::fmtPayload(1, 2, 48000, 16, 4), {}}, {"data", std::vector<uint8_t>(4 * 100 + 2, 0), 4 * 1000}});
  AudioStreamDesc desc;
  std::string err;
  auto decoder = openBytes(dir, file, desc, err);
  ASSERT_TRUE(decoder) << err;
  EXPECT_EQ(desc.length, 100);
  EXPECT_EQ(decodeAll(*decoder, 2).blockFrames, std::vector<int32_t>{100});
}

TEST(PcmDecoder, SeekClampsAndCancellationStops) {
  test::TempDir dir;
  AudioStreamDesc desc;
  std::string err;
  auto decoder = openBytes(dir, test::pcmWave(1, 48000, 16, std::vector<uint8_t>(200, 0)), desc, err);
  ASSERT_TRUE(decoder);
  DecodedBlock block;
  CancellationToken token;
  token.cancelled = true;
  EXPECT_EQ(decoder->next(block, &token), kReadCancelled);
  EXPECT_TRUE(decoder->seek(-5));
  ASSERT_EQ(decoder->next(block, nullptr), kReadData);
  EXPECT_EQ(block.start, 0);
  EXPECT_EQ(block.frames, 100);
  EXPECT_TRUE(decoder->seek(1000));
  EXPECT_EQ(decoder->next(block, nullptr), kReadEnd);
  EXPECT_TRUE(decoder->seek(99));  // after the end, a seek delivers again
  ASSERT_EQ(decoder->next(block, nullptr), kReadData);
  EXPECT_EQ(block.start, 99);
  EXPECT_EQ(block.frames, 1);
}

std::vector<float> s24Plane(const std::string& raw) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
  std::vector<float> plane;
  for (size_t i = 0; i + 2 < raw.size(); i += 3) {
    const int32_t v = static_cast<int32_t>(loadLittleEndian(bytes + i, 3) << 8) >> 8;
    plane.push_back(static_cast<float>(v) / 8388608.0f);
  }
  return plane;
}

TEST(PcmDecoder, MxfTracksDecodeToTheMuxedSamples) {
  const auto path = test::fixture("mxf_op1a.mxf");
  AudioStreamDesc desc;
  std::string err;
  EXPECT_FALSE(openMxf(path, 0, desc, err));  // stream 0 is the picture
  EXPECT_EQ(err, "No audio stream");
  auto first = openMxf(path, -1, desc, err);
  ASSERT_TRUE(first) << err;
  EXPECT_EQ(desc.index, 1);
  EXPECT_EQ(desc.codec, "pcm_s24le");
  EXPECT_EQ(desc.sampleRate, 48000);
  EXPECT_EQ(desc.layout, "mono");
  EXPECT_EQ(desc.length, 96000);

  const char* raws[] = {"mxf_track_a.s24", "mxf_track_b.s24"};
  for (int index : {1, 2}) {
    auto decoder = openMxf(path, index, desc, err);
    ASSERT_TRUE(decoder) << err;
    EXPECT_EQ(desc.index, index);
    const Decoded decoded = decodeAll(*decoder, 1);
    EXPECT_EQ(decoded.blockFrames.front(), 1920);  // a block never spans two essence elements
    EXPECT_EQ(decoded.planes[0], s24Plane(test::fileBytes(test::fixture(raws[index - 1])))) << index;
  }
  EXPECT_FALSE(openMxf(path, 3, desc, err));
  EXPECT_EQ(err, "No audio stream");
  EXPECT_FALSE(openMxf(test::fixture("wave_s16_stereo.wav"), -1, desc, err));
  EXPECT_EQ(err, "Cannot open: not an MXF file");
}

TEST(PcmDecoder, MxfPiecesAreOneContinuousStream) {
  test::MxfBuilder b;
  b.partition().localSet(0x48, {{0x3D03, test::MxfBuilder::rational(48000, 1)},
                                {0x3D07, test::MxfBuilder::u32(2)},
                                {0x3D01, test::MxfBuilder::u32(16)}});
  // Frame k holds the sample k on both channels; pieces of 3, 5 and 2 frames.
  int16_t next = 0;
  for (int frames : {3, 5, 2}) {
    test::ByteWriter piece;
    for (int j = 0; j < frames; ++j, ++next) piece.le16(static_cast<uint16_t>(next)).le16(static_cast<uint16_t>(-next));
    b.essence(0x16010101, piece.bytes);
  }
  test::TempDir dir;
  const auto path = dir.path() / "pieces.mxf";
  b.w.writeTo(path);

  AudioStreamDesc desc;
  std::string err;
  auto decoder = openMxf(path, -1, desc, err);
  ASSERT_TRUE(decoder) << err;
  EXPECT_EQ(desc.index, 0);  // no picture
  EXPECT_EQ(desc.length, 10);
  const Decoded all = decodeAll(*decoder, 2);
  EXPECT_EQ(all.blockFrames, (std::vector<int32_t>{3, 5, 2}));
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(all.planes[0][k] * 32768, k);
    EXPECT_EQ(all.planes[1][k] * 32768, -k);
  }
  DecodedBlock block;
  for (const auto& [to, start, frames] : {std::tuple{5, 5, 3}, std::tuple{1, 1, 2}, std::tuple{9, 9, 1}}) {
    decoder->seek(to);
    ASSERT_EQ(decoder->next(block, nullptr), kReadData);
    EXPECT_EQ(block.start, start);
    EXPECT_EQ(block.frames, frames);
    EXPECT_EQ(block.planes[0][0] * 32768, to);
  }
}

}  // namespace
}  // namespace qvl::audio::detail
