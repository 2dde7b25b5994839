#include "audio/detail/container_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "audio/audio_reader.h"
#include "audio/detail/container_streams.h"
#include "support/byte_writer.h"
#include "support/ffmpeg_decode_match.h"
#include "support/mp4_boxes.h"
#include "support/test_paths.h"

namespace qvl::audio::detail {
namespace {

// The reference decode ffmpeg made of a fixture: interleaved floats.
std::vector<float> reference(const std::string& name) {
  std::ifstream in(test::fixture(name + ".f32"), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

struct Timeline {
  std::vector<std::vector<float>> planes;  // stream samples from 0
  int64_t decodeErrors = 0;
  int64_t discontinuities = 0;  // blocks that did not start where the previous one ended
};

// Decodes a whole stream onto its own timeline, samples before 0 dropped.
Timeline decodeAll(const std::string& name, AudioStreamDesc& desc) {
  std::string err;
  bool handled = false;
  auto decoder = openContainer(test::fixture(name), -1, desc, err, handled);
  EXPECT_TRUE(handled) << name;
  EXPECT_TRUE(decoder) << name << ": " << err;
  Timeline t;
  if (!decoder) return t;
  t.planes.resize(static_cast<size_t>(desc.channels));
  DecodedBlock block;
  int64_t expected = kUnknownPosition;
  while (decoder->next(block, nullptr) == kReadData) {
    EXPECT_NE(block.start, kUnknownPosition);
    EXPECT_EQ(block.planes.size(), static_cast<size_t>(desc.channels));
    if (expected != kUnknownPosition && block.start != expected) ++t.discontinuities;
    expected = block.start + block.frames;
    for (size_t c = 0; c < t.planes.size(); ++c)
      for (int32_t j = 0; j < block.frames; ++j) {
        const int64_t at = block.start + j;
        if (at < 0) continue;
        if (t.planes[c].size() <= static_cast<size_t>(at)) t.planes[c].resize(static_cast<size_t>(at) + 1, 0.0f);
        t.planes[c][static_cast<size_t>(at)] = block.planes[c][static_cast<size_t>(j)];
      }
  }
  t.decodeErrors = decoder->decodeErrors;
  return t;
}

// Energy of the difference relative to the reference, in dB, at lag 0 over the fixtures' one
// second of source audio (what follows is encoder padding that containers trim differently).
// The reference may order channels differently (ffmpeg reorders Opus surround): each channel is
// compared with the reference channel it matches best.
double differenceDb(const Timeline& t, const std::vector<float>& ref, size_t channels, int rate) {
  const size_t frames = std::min({t.planes[0].size(), ref.size() / channels, static_cast<size_t>(rate)});
  double diff = 0, energy = 0;
  for (size_t c = 0; c < channels; ++c) {
    double best = -1;
    for (size_t r = 0; r < channels; ++r) {
      double d2 = 0;
      for (size_t j = 0; j < frames; ++j) {
        const double d = t.planes[c][j] - ref[j * channels + r];
        d2 += d * d;
      }
      if (best < 0 || d2 < best) best = d2;
    }
    diff += best;
    for (size_t j = 0; j < frames; ++j) energy += static_cast<double>(ref[j * channels + c]) * ref[j * channels + c];
  }
  return diff == 0 ? -400.0 : 10.0 * std::log10(diff / energy);
}

TEST(ContainerDecoder, QuickTimePcmIsBitExact) {
  for (const char* name : {"codec_sowt.mov", "codec_twos.mov", "codec_in24.mov", "codec_in24le.mov", "codec_fl32.mov",
                           "codec_lpcm.mov", "codec_s8.mov", "codec_u8.mov"}) {
    AudioStreamDesc desc;
    const Timeline t = decodeAll(name, desc);
    const std::vector<float> ref = reference(name);
    ASSERT_EQ(t.planes.size() * t.planes[0].size(), ref.size()) << name;
    for (size_t j = 0; j < t.planes[0].size(); ++j)
      for (size_t c = 0; c < t.planes.size(); ++c)
        ASSERT_EQ(t.planes[c][j], ref[j * t.planes.size() + c]) << name << " frame " << j;
  }
}

struct CompressedCase {
  const char* name;
  const char* codec;
  double limitDb;
};

TEST(ContainerDecoder, CompressedAudioMatchesTheReferenceAtLagZero) {
  const CompressedCase cases[] = {
      {"codec_aac.mp4", "aac", -90},    {"codec_aac.mkv", "aac", -90},          {"codec_opus.webm", "opus", -60},
      {"codec_opus6.mkv", "opus", -60}, {"codec_opus.mp4", "opus", -60},        {"codec_ac3.ts", "ac3", -60},
      {"codec_eac3.ts", "eac3", -60},   {"codec_mp2.ts", "mp2", -60},           {"codec_mp3.ts", "mp3", -60},
      {"codec_aac.ts", "aac", -60},     {"codec_lpcm.m2ts", "pcm_bluray", -60},
  };
  for (const CompressedCase& c : cases) {
    AudioStreamDesc desc;
    const Timeline t = decodeAll(c.name, desc);
    ASSERT_FALSE(t.planes.empty()) << c.name;
    EXPECT_EQ(desc.codec, c.codec) << c.name;
    EXPECT_EQ(t.decodeErrors, 0) << c.name;
    // Millisecond-rounded Matroska times and every other container: one continuous timeline.
    EXPECT_EQ(t.discontinuities, 0) << c.name;
    const std::vector<float> ref = reference(c.name);
    EXPECT_GT(t.planes[0].size(), ref.size() / t.planes.size() * 9 / 10) << c.name;
    EXPECT_LT(differenceDb(t, ref, t.planes.size(), desc.sampleRate), c.limitDb) << c.name;
  }
}

TEST(ContainerDecoder, SeekResumesOnTheSameTimeline) {
  // The live WebM has clusters after its first: its seeks land on a later block.
  for (const char* name :
       {"codec_tone.mp4", "codec_tone.webm", "mkv_opus_live.webm", "codec_tone_ac3.ts", "codec_sowt.mov"}) {
    AudioStreamDesc desc;
    const Timeline whole = decodeAll(name, desc);
    std::string err;
    bool handled = false;
    // Each target on a freshly opened decoder: where a seek lands must not depend on what was
    // read before it. At 48 kHz, samples 1 and rate / 2 + 1 lie 0.875 of a 90 kHz tick past a
    // whole tick, so a rounding conversion would seek one tick later than a truncating one.
    for (const int64_t target : {int64_t{1}, int64_t{desc.sampleRate / 2}, int64_t{desc.sampleRate / 2 + 1},
                                 static_cast<int64_t>(whole.planes[0].size() * 3 / 4)}) {
      auto decoder = openContainer(test::fixture(name), -1, desc, err, handled);
      ASSERT_TRUE(decoder) << err;
      ASSERT_TRUE(decoder->seek(target));
      DecodedBlock block;
      ASSERT_EQ(decoder->next(block, nullptr), kReadData);
      ASSERT_LE(block.start, target) << name;
      // Past the decoder's warm-up the samples equal those of the continuous decode.
      const int64_t check = target + 4096;
      for (int64_t at = check; at < check + 512; ++at) {
        while (block.start + block.frames <= at) ASSERT_EQ(decoder->next(block, nullptr), kReadData);
        ASSERT_NEAR(block.planes[0][static_cast<size_t>(at - block.start)], whole.planes[0][static_cast<size_t>(at)],
                    1e-3)
            << name << " at " << at;
      }
    }
  }
}

// Opus in Matroska: the codec delay before the first sample and the last block's discard
// padding after the last are not audio. What remains is as long as ffmpeg's decode and the length
// the stream states (the samples, from another Opus decoder, are compared above).
TEST(ContainerDecoder, MatroskaOpusIsAsLongAsFfmpegDecodesIt) {
  for (const char* file : {"codec_opus.webm", "codec_opus6.mkv", "mkv_opus.webm"})
    test::expectReadAsFfmpegDecodes(test::fixture(file), test::fixture(std::string(file) + ".f32"),
                                    std::numeric_limits<float>::infinity());
}

TEST(ContainerDecoder, WhatIsNotOpened) {
  AudioStreamDesc desc;
  std::string err;
  bool handled = false;
  EXPECT_FALSE(openContainer(test::fixture("codec_vorbis_only.mkv"), -1, desc, err, handled));
  EXPECT_TRUE(handled);
  EXPECT_EQ(err, "No audio stream");

  err.clear();
  EXPECT_FALSE(openContainer(test::fixture("codec_aac.mp4"), 5, desc, err, handled));
  EXPECT_TRUE(handled);
  EXPECT_EQ(err, "No audio stream");

  err.clear();
  EXPECT_FALSE(openContainer(test::fixture("platform_click600.flac"), -1, desc, err, handled));
  EXPECT_FALSE(handled);
  EXPECT_TRUE(err.empty());
}

// A movie the MP4 reader refuses as beyond its bounds is not handed to the platform, whose
// "unsupported or damaged file" would hide the reason; a damaged movie still is.
TEST(ContainerDecoder, ARefusedMovieKeepsItsReason) {
  using namespace test::mp4;
  test::TempDir dir;
  Bytes emptyTracks;
  for (int i = 0; i < 1024; ++i) {
    const Bytes empty = box("trak", {});
    emptyTracks.insert(emptyTracks.end(), empty.begin(), empty.end());
  }
  const std::vector<int16_t> samples(4800, 1000);
  test::ByteWriter{pcmMovie(samples, 48000, 1, {}, emptyTracks)}.writeTo(dir.path() / "tracks.mov");
  Bytes noMovie = pcmMovie(samples, 48000);
  const auto moov = std::search(noMovie.begin(), noMovie.end(), std::begin("moov"), std::end("moov") - 1);
  ASSERT_NE(moov, noMovie.end());
  std::copy_n("junk", 4, moov);
  test::ByteWriter{noMovie}.writeTo(dir.path() / "no_movie.mov");

  struct Case {
    const char* file;
    bool handled;
    const char* error;
  };
  for (const Case& c : {Case{"tracks.mov", true, "Cannot open: too many tracks"},
                        Case{"no_movie.mov", false, "Cannot open: unsupported or damaged file"}}) {
    const auto path = dir.path() / c.file;
    AudioStreamDesc desc;
    std::string err;
    bool handled = !c.handled;
    EXPECT_FALSE(openContainer(path, -1, desc, err, handled)) << c.file;
    EXPECT_EQ(handled, c.handled) << c.file;
    handled = !c.handled;
    EXPECT_TRUE(listContainer(path, nullptr, handled).empty()) << c.file;
    EXPECT_EQ(handled, c.handled) << c.file;

    AudioReader reader;
    EXPECT_FALSE(reader.open(path)) << c.file;
    EXPECT_EQ(reader.error, c.error) << c.file;
    std::string listed;
    EXPECT_TRUE(AudioReader::listAudioStreams(path, &listed).empty()) << c.file;
    EXPECT_EQ(listed, c.error) << c.file;
  }
}

TEST(ContainerStreams, ListsWithCodecWordsAndLengths) {
  struct Case {
    const char* name;
    const char* codec;
    int rate, channels;
  };
  const Case cases[] = {{"codec_sowt.mov", "pcm_s16le", 48000, 2},   {"codec_in24.mov", "pcm_s24", 48000, 2},
                        {"codec_aac.mp4", "aac", 48000, 2},          {"codec_opus6.mkv", "opus", 48000, 6},
                        {"codec_lpcm.m2ts", "pcm_bluray", 48000, 2}, {"codec_ac3_51.mp4", "ac3", 48000, 6},
                        {"codec_eac3_51.mp4", "eac3", 48000, 6}};
  for (const Case& c : cases) {
    std::string err;
    bool handled = false;
    const auto list = listContainer(test::fixture(c.name), &err, handled);
    EXPECT_TRUE(handled) << c.name;
    ASSERT_EQ(list.size(), 1u) << c.name;
    EXPECT_EQ(list[0].codec, c.codec) << c.name;
    EXPECT_EQ(list[0].sampleRate, c.rate) << c.name;
    EXPECT_EQ(list[0].channels, c.channels) << c.name;
    // One second of audio, give or take a codec frame.
    EXPECT_NEAR(static_cast<double>(list[0].length), c.rate, 2048) << c.name;
  }
}

// Tracks that read the same bytes at the same times are one sound, listed once; a track of other
// bytes is listed beside it.
TEST(ContainerStreams, CopiesOfATrackAreListedOnce) {
  using namespace test::mp4;
  const std::vector<int16_t> samples(4800, 1000);
  test::TempDir dir;
  test::ByteWriter{pcmMovie(samples, 48000, 300)}.writeTo(dir.path() / "copies.mov");
  std::string err;
  bool handled = false;
  const auto copies = listContainer(dir.path() / "copies.mov", &err, handled);
  ASSERT_EQ(copies.size(), 1u) << err;
  EXPECT_EQ(copies[0].index, 0);

  // The same movie with the last track's chunk two bytes on: other samples, another sound.
  Bytes moved = pcmMovie(samples, 48000, 2);
  const auto stco = std::find_end(moved.begin(), moved.end(), std::begin("stco"), std::end("stco") - 1);
  ASSERT_NE(stco, moved.end());
  moved[static_cast<size_t>(stco - moved.begin()) + 15] += 2;
  test::ByteWriter{moved}.writeTo(dir.path() / "moved.mov");
  const auto both = listContainer(dir.path() / "moved.mov", &err, handled);
  ASSERT_EQ(both.size(), 2u) << err;
  EXPECT_EQ(both[1].index, 1);
}

TEST(ContainerStreams, ParameterRules) {
  media::ts::Stream bluray;
  bluray.codec = "pcm_bluray";
  bluray.sampleRate = 48000;
  bluray.channels = 3;
  bluray.bitsPerSample = 20;
  const CodecParams p = tsParams(bluray);
  EXPECT_EQ(p.codec, Codec::pcm);
  EXPECT_EQ(p.channels, 4);
  EXPECT_EQ(p.bits, 24);
  EXPECT_TRUE(p.bigEndian);

  media::mkv::Track aac;
  aac.codecId = "A_AAC/MPEG4/LC";
  aac.samplingFrequency = 44100.4;
  aac.channels = 2;
  EXPECT_EQ(mkvParams(aac).codec, Codec::aac);
  EXPECT_EQ(mkvParams(aac).sampleRate, 44100);

  media::mp4::Track mp4a;
  mp4a.codec = "mp4a";
  mp4a.sampleRate = 44100;
  mp4a.channels = 1;
  EXPECT_FALSE(mp4Params(mp4a));  // no AudioSpecificConfig
}

}  // namespace
}  // namespace qvl::audio::detail

namespace qvl::audio {
namespace {

// The whole road a run takes: AAC in MP4 through the reader, priming removed by the edit list.
TEST(ContainerDecoder, AacInMp4ThroughTheReaderMatchesTheReference) {
  AudioReader reader;
  ASSERT_TRUE(reader.open(test::fixture("codec_aac.mp4"))) << reader.error;
  const std::vector<float> ref = detail::reference("codec_aac.mp4");
  std::vector<float> left;
  AudioChunk chunk;
  while (reader.read(chunk, nullptr) == kReadData) {
    ASSERT_EQ(chunk.start, static_cast<int64_t>(left.size()));
    left.insert(left.end(), chunk.planes[0].begin(), chunk.planes[0].end());
  }
  EXPECT_EQ(reader.discontinuities, 0);
  double diff = 0, energy = 0;
  for (size_t j = 0; j < std::min(left.size(), ref.size() / 2); ++j) {
    diff += (left[j] - ref[2 * j]) * (left[j] - ref[2 * j]);
    energy += ref[2 * j] * ref[2 * j];
  }
  EXPECT_LT(10 * std::log10(diff / energy + 1e-30), -90);
}

}  // namespace
}  // namespace qvl::audio

namespace qvl::audio::detail {
namespace {

// A 300-byte MP4 whose tables state four billion one-byte AC-3 samples: the packet table is
// bounded by the file, so opening and decoding end at once instead of walking billions.
TEST(ContainerDecoder, StatedSampleCountsAreBoundedByTheFile) {
  using namespace test::mp4;
  test::ByteWriter entry;
  entry.zeros(6).be16(1).zeros(8).be16(2).be16(16).be16(0).be16(0).be32(48000u << 16);
  const uint32_t billions = 4'000'000'000u;
  const Bytes stbl =
      cat({stsd("ac-3", entry.bytes), table("stts", 1, {billions, 1536}), table("stsc", 1, {1, billions, 1}),
           box("stsz", test::ByteWriter().be32(0).be32(1).be32(billions).bytes), table("stco", 1, {0})});
  test::TempDir dir;
  test::ByteWriter file;
  file.raw(cat({ftyp(), box("moov", cat({mvhd(48000), trak(1, "soun", 48000, stbl)}))}));
  file.writeTo(dir.path() / "hostile.mp4");

  AudioStreamDesc desc;
  std::string err;
  bool handled = false;
  auto decoder = openContainer(dir.path() / "hostile.mp4", -1, desc, err, handled);
  ASSERT_TRUE(decoder) << err;
  DecodedBlock block;
  int blocks = 0;
  while (decoder->next(block, nullptr) == kReadData) ++blocks;
  EXPECT_LE(decoder->decodeErrors, static_cast<int64_t>(file.size()));
}

}  // namespace
}  // namespace qvl::audio::detail
