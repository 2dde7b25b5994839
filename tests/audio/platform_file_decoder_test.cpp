#include "audio/detail/platform_file_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>

#include "audio/audio_reader.h"
#include "audio/mp3_gapless.h"
#include "support/byte_writer.h"
#include "support/ffmpeg_decode_match.h"
#include "support/test_paths.h"

namespace qvl::audio::detail {
namespace {

// Stream samples [from, from + count) of channel 0, read block by block from the decoder's
// current position; positions come from the blocks' own starts.
std::vector<float> collect(AudioDecoder& decoder, int64_t from, int64_t count) {
  std::vector<float> out(static_cast<size_t>(count), 0.0f);
  DecodedBlock block;
  for (;;) {
    const int32_t status = decoder.next(block, nullptr);
    EXPECT_NE(status, kReadError) << decoder.error;
    if (status != kReadData) break;
    if (block.frames == 0) continue;
    EXPECT_NE(block.start, kUnknownPosition);
    for (int64_t j = 0; j < block.frames; ++j) {
      const int64_t at = block.start + j - from;
      if (at >= 0 && at < count) out[static_cast<size_t>(at)] = block.planes[0][static_cast<size_t>(j)];
    }
    if (block.start + block.frames >= from + count) break;
  }
  return out;
}

int64_t loudest(const std::vector<float>& samples) {
  size_t best = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > std::fabs(samples[best])) best = i;
  return static_cast<int64_t>(best);
}

TEST(Mp3Gapless, ReadsTheLameRecord) {
  struct Case {
    const char* file;
    bool found;
    uint32_t delay, frameSamples;
  };
  const Case cases[] = {
      {"platform_click_44k.mp3", true, 576, 1152},
      {"platform_click_22k.mp3", true, 576, 576},
      {"platform_click_44k_id3.mp3", true, 576, 1152},
      {"platform_click600.flac", false, 0, 0},
      {"no_such_file.mp3", false, 0, 0},
  };
  for (const Case& c : cases) {
    const Mp3Gapless g = readMp3Gapless(test::fixture(c.file));
    EXPECT_EQ(g.found, c.found) << c.file;
    if (!c.found) continue;
    EXPECT_EQ(g.delay, c.delay) << c.file;
    EXPECT_EQ(g.frameSamples, c.frameSamples) << c.file;
  }
}

TEST(Mp3Gapless, HandBuiltHeaders) {
  test::TempDir dir;
  // MPEG-1 Layer III stereo frame header, 32 bytes of side information, then "Info" with no
  // optional fields and the LAME extension whose bytes 21..23 hold delay and padding.
  auto frame = [](std::vector<uint8_t> lame) {
    test::ByteWriter w;
    w.raw({0xFF, 0xFB, 0x90, 0x00}).zeros(32).str("Info").be32(0);
    w.raw(lame);
    return w;
  };
  std::vector<uint8_t> lame(24, 0);
  lame[21] = 0x24;
  lame[22] = 0x02;
  lame[23] = 0x40;
  std::vector<uint8_t> zero(24, 0);

  // A large ID3v2 tag (20000 bytes, synchsafe) before the frame, with the footer flag.
  test::ByteWriter tagged;
  tagged.str("ID3").raw({4, 0, 0x10, 0x00, 0x01, 0x1C, 0x20}).zeros(20000 + 10).raw(frame(lame).bytes);

  test::ByteWriter layer2;
  layer2.raw({0xFF, 0xFD, 0x90, 0x00}).zeros(64);

  const std::tuple<const char*, test::ByteWriter, bool, uint32_t, uint32_t> cases[] = {
      {"plain.mp3", frame(lame), true, 576, 576},
      {"zero.mp3", frame(zero), false, 0, 0},
      {"tagged.mp3", tagged, true, 576, 576},
      {"layer2.mp3", layer2, false, 0, 0},
      {"short.mp3", test::ByteWriter().raw({0xFF, 0xFB}), false, 0, 0},
  };
  for (const auto& [name, bytes, found, delay, padding] : cases) {
    bytes.writeTo(dir.path() / name);
    const Mp3Gapless g = readMp3Gapless(dir.path() / name);
    EXPECT_EQ(g.found, found) << name;
    EXPECT_EQ(g.delay, delay) << name;
    EXPECT_EQ(g.padding, padding) << name;
  }
}

TEST(PlatformFileDecoder, Mp3ClickLandsOnItsSourceSample) {
  for (const char* file : {"platform_click_44k.mp3", "platform_click_22k.mp3", "platform_click_44k_id3.mp3"}) {
    AudioStreamDesc desc;
    std::string err;
    auto decoder = openPlatform(test::fixture(file), -1, desc, err);
    ASSERT_TRUE(decoder) << file << ": " << err;
    EXPECT_EQ(desc.codec, "mp3");
    EXPECT_EQ(loudest(collect(*decoder, 0, 20000)), 10000) << file;
  }
}

struct SeekCase {
  const char* file;
  int64_t expectedOffset;  // samples by which the encoder shifts the source; ADTS cannot say
  int64_t expectedLength;
};

TEST(PlatformFileDecoder, ClickIsExactAfterASeekNearTheEnd) {
  const SeekCase cases[] = {
      {"platform_click600.mp3", 0, 600 * 44100},
      // ADTS states neither priming nor padding: its length is every decoded packet, counted
      // (not the bit-rate estimate), 1024 priming samples plus the source in whole frames.
      {"platform_click600.aac", 1024, (600 * 44100 + 1024 + 1023) / 1024 * 1024},
      {"platform_click600.flac", 0, 600 * 44100},
      {"platform_click600_vorbis.ogg", 0, 600 * 44100},
      {"platform_click600_opus.ogg", 0, 600 * 48000},
  };
  for (const SeekCase& c : cases) {
    AudioStreamDesc desc;
    std::string err;
    auto decoder = openPlatform(test::fixture(c.file), -1, desc, err);
    ASSERT_TRUE(decoder) << c.file << ": " << err;
    const int rate = desc.sampleRate;
    EXPECT_EQ(desc.length, c.expectedLength) << c.file;
    // The lister, which walks no packets where the container states an exact length, agrees.
    const auto listed = listPlatform(test::fixture(c.file), nullptr);
    ASSERT_EQ(listed.size(), 1u) << c.file;
    EXPECT_EQ(listed[0].length, c.expectedLength) << c.file;
    // Clicks sit every 0.25 s from 550 s; read around 550.25 s.
    const int64_t click =
        Rational::rescale(55025, Rational(1, 100), Rational(1, rate), Rounding::nearest) + c.expectedOffset;
    const int64_t from = click - rate / 10;
    ASSERT_TRUE(decoder->seek(from)) << c.file;
    // A seek lands near its target (within an Ogg page or a few packets), not at the start.
    DecodedBlock first;
    ASSERT_EQ(decoder->next(first, nullptr), kReadData) << c.file;
    EXPECT_GE(first.start, from - 5 * rate) << c.file;
    ASSERT_TRUE(decoder->seek(from)) << c.file;
    EXPECT_EQ(loudest(collect(*decoder, from, rate / 5)) + from, click) << c.file;
  }
}

TEST(PlatformFileDecoder, EveryFormatReadsAsFfmpegDecodesIt) {
  for (const char* file : {"timeline.ogg", "timeline.flac", "timeline.mp3", "timeline.aac", "timeline.aiff",
                           "timeline.avi", "timeline.mpg"})
    test::expectReadAsFfmpegDecodes(test::fixture(file), test::fixture(std::string(file) + ".f32"));
}

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected, over the page with its
// checksum field zeroed.
uint32_t oggCrc(const uint8_t* page, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(i >= 22 && i < 26 ? 0 : page[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// A page whose granule position (its last sample's number) is off, as in a damaged or badly
// written file: the samples stay in order, placed by how many there are, and the file is read to
// its end.
TEST(PlatformFileDecoder, OggPagesWithWrongGranulesArePlacedBySampleCount) {
  const std::string raw = test::fileBytes(test::fixture("timeline.ogg"));
  std::vector<uint8_t> bytes(raw.begin(), raw.end());
  std::vector<size_t> pages;
  for (size_t at = 0; at + 27 <= bytes.size();) {
    ASSERT_EQ(std::memcmp(&bytes[at], "OggS", 4), 0);
    size_t size = 27 + bytes[at + 26];
    for (size_t s = 0; s < bytes[at + 26]; ++s) size += bytes[at + 27 + s];
    pages.push_back(at);
    at += size;
  }
  ASSERT_GT(pages.size(), 8u);
  const size_t victim = pages.size() / 2;
  test::TempDir dir;
  for (const int64_t shift : {int64_t{4800}, int64_t{-700}, int64_t{1} << 40}) {
    std::vector<uint8_t> damaged = bytes;
    uint8_t* page = &damaged[pages[victim]];
    int64_t granule = 0;
    std::memcpy(&granule, page + 6, 8);  // little-endian, as is this machine
    granule += shift;
    std::memcpy(page + 6, &granule, 8);
    const uint32_t crc = oggCrc(page, pages[victim + 1] - pages[victim]);
    std::memcpy(page + 22, &crc, 4);
    const auto path = dir.path() / ("shifted" + std::to_string(shift) + ".ogg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    test::expectReadAsFfmpegDecodes(path, test::fixture("timeline.ogg.f32"));
  }
}

// A container that states no stream duration (PCM in AVI) is walked for its length; its
// seeks must still come out where the samples really are.
TEST(PlatformFileDecoder, SeekInAviPcmGivesTheSamplesOfTheSequentialRead) {
  AudioStreamDesc desc;
  std::string err;
  auto decoder = openPlatform(test::fixture("probe_av.avi"), -1, desc, err);
  ASSERT_TRUE(decoder) << err;
  ASSERT_EQ(desc.length, 48000);
  const std::vector<float> whole = collect(*decoder, 0, 48000);
  for (const int64_t from : {int64_t{12017}, int64_t{30000}}) {
    ASSERT_TRUE(decoder->seek(from));
    const std::vector<float> part = collect(*decoder, from, 4000);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + from)) << from;
  }
}

// An FLV written as a stream (no duration, no index) whose sound starts 2 s after its picture
// has no packet at time 0, so its demuxer refuses to seek there. Its length is still counted,
// it is read from its first packet, a seek lands just before its target rather than at the
// start, and segment reads anywhere (the sound's start and past its end included) give what the
// read from the start gives.
TEST(PlatformFileDecoder, StreamWithoutPacketAtTimeZeroSeeksToItsTargets) {
  const auto path = test::fixture("platform_late_sound.flv");
  AudioStreamDesc desc;
  std::string err;
  auto decoder = openPlatform(path, -1, desc, err);
  ASSERT_TRUE(decoder) << err;
  const int64_t rate = desc.sampleRate;
  EXPECT_EQ(desc.length, 22 * rate);
  DecodedBlock first;
  ASSERT_EQ(decoder->next(first, nullptr), kReadData) << decoder->error;
  EXPECT_EQ(first.start, 2 * rate);
  ASSERT_TRUE(decoder->seek(0));
  std::vector<float> whole = collect(*decoder, 0, 22 * rate);
  for (const int64_t from : {15 * rate, 20 * rate + 123}) {
    ASSERT_TRUE(decoder->seek(from)) << from;
    ASSERT_EQ(decoder->next(first, nullptr), kReadData) << from;
    EXPECT_LE(first.start, from) << from;
    EXPECT_GE(first.start, from - rate) << from;
  }

  AudioReader reader;
  ASSERT_TRUE(reader.open(path)) << reader.error;
  whole.resize(static_cast<size_t>(40 * rate), 0.0f);
  for (const int64_t from : {rate, 15 * rate, 20 * rate + 123, 30 * rate}) {
    std::vector<std::vector<float>> planes;
    ASSERT_EQ(reader.readSegment(from, 2 * rate, planes, nullptr), kReadData) << from << ": " << reader.error;
    EXPECT_TRUE(std::equal(planes[0].begin(), planes[0].end(), whole.begin() + from)) << from;
  }
}

// A damaged frame in the middle of a file is skipped and counted; the rest of the file is read.
TEST(PlatformFileDecoder, DamagedFlacFrameIsSkippedNotAnError) {
  std::ifstream in(test::fixture("platform_click600.flac"), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 20000u);
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(i * 37);
  test::TempDir dir;
  const auto path = dir.path() / "damaged.flac";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  AudioStreamDesc desc;
  std::string err;
  auto decoder = openPlatform(path, -1, desc, err);
  ASSERT_TRUE(decoder) << err;
  DecodedBlock block;
  int32_t status;
  int64_t last = 0;
  while ((status = decoder->next(block, nullptr)) == kReadData) last = block.start + block.frames;
  EXPECT_EQ(status, kReadEnd) << decoder->error;
  EXPECT_GT(decoder->decodeErrors, 0);
  EXPECT_GT(last, desc.length * 9 / 10);
}

TEST(PlatformFileDecoder, ListsAudioStreamsAndRefusesWhatIsNotMedia) {
  std::string err;
  const auto streams = listPlatform(test::fixture("platform_click600.flac"), &err);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].index, 0);
  EXPECT_EQ(streams[0].codec, "flac");
  EXPECT_EQ(streams[0].layout, "mono");

  test::TempDir dir;
  std::ofstream(dir.path() / "notes.mp3") << "hello, this is not audio\n";
  AudioStreamDesc desc;
  for (const auto& path : {dir.path() / "notes.mp3", dir.path(), dir.path() / "missing.mp3"}) {
    err.clear();
    EXPECT_FALSE(openPlatform(path, -1, desc, err)) << path;
    EXPECT_EQ(err, "Cannot open: unsupported or damaged file") << path;
  }
  err.clear();
  EXPECT_FALSE(openPlatform(test::fixture("platform_click600.flac"), 3, desc, err));
  EXPECT_EQ(err, "No audio stream");
}

TEST(PlatformFileDecoder, PlaylistsAndConcatListsOpenNothingElse) {
  test::TempDir dir;
  const auto sentinel = dir.path() / "sentinel.wav";
  std::filesystem::copy_file(test::fixture("platform_click600.flac"), sentinel);
  const std::string lists[] = {
      "ffconcat version 1.0\nfile '" + sentinel.string() + "'\n",
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + sentinel.string() +
          "\n#EXTINF:10,\nhttp://127.0.0.1:9/x.ts\n",
  };
  for (const std::string& list : lists) {
    std::ofstream(dir.path() / "x.mp3") << list;
    const auto before = std::filesystem::last_write_time(sentinel);
    std::string err;
    AudioStreamDesc desc;
    EXPECT_FALSE(openPlatform(dir.path() / "x.mp3", -1, desc, err));
    EXPECT_TRUE(listPlatform(dir.path() / "x.mp3", &err).empty());
    EXPECT_EQ(std::filesystem::last_write_time(sentinel), before);
  }
}

TEST(PlatformFileDecoder, NameHasBackEndAndSystemVersions) {
  EXPECT_TRUE(std::regex_match(platformName(), std::regex(R"(FFmpeg \d+\.\d+, Linux \d+\.\d+)"))) << platformName();
}

}  // namespace
}  // namespace qvl::audio::detail
