/*
 * Checks the MXF reader on one real fixture and on small streams assembled in memory. MxfBuilder
 * appends a partition pack, local sets with metadata and essence elements in call order; readBytes
 * writes the result to a temporary file and hands back the parsed File. The tests then compare its
 * tracks, video fields, ok flag and error text. The two are separate signals: a stream damaged
 * after usable essence keeps ok true and still carries an error.
 */
#include "media/mxf/mxf_reader.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/mxf_builder.h"
#include "support/test_paths.h"

namespace qvl::media::mxf {
namespace {

using test::MxfBuilder;

// These bytes tell the kinds of local set apart. They are the fifteenth byte of the set's 16-byte
// key, as the key spelled out in DamagedAndTruncatedStreams shows for 0x48.
constexpr uint8_t kWaveDescriptor = 0x48;
constexpr uint8_t kTimelineTrack = 0x3B;
constexpr uint8_t kCdciDescriptor = 0x28;

// Leaves out Block Align (0x3D0A), so the reader has to derive it from channels and bits; tests
// that need a stated value append it.
MxfBuilder::Items sound(uint32_t channels, uint32_t bits, std::vector<uint8_t> rate = MxfBuilder::rational(48000, 1)) {
  return {{0x3D03, rate}, {0x3D07, MxfBuilder::u32(channels)}, {0x3D01, MxfBuilder::u32(bits)}};
}

// The temporary directory lives only as long as this call, so callers must work from the returned
// File and not go back to the path.
File readBytes(const test::ByteWriter& w) {
  test::TempDir dir;
  const auto path = dir.path() / "test.mxf";
  w.writeTo(path);
  return read(path);
}

TEST(MxfReader, FfmpegOp1aFile) {
  const File f = read(test::fixture("mxf_op1a.mxf"));
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.error, "");
  EXPECT_TRUE(f.hasVideo);
  EXPECT_EQ(f.videoCodec, "mpeg2video");
  EXPECT_EQ(f.editRate, Rational(25, 1));
  EXPECT_EQ(f.width, 320u);
  EXPECT_EQ(f.height, 240u);
  EXPECT_EQ(f.timecode, "10:00:00:00");
  EXPECT_EQ(f.creationTime, "2024-05-01T12:34:56.000000Z");
  ASSERT_EQ(f.soundTracks.size(), 2u);
  for (const SoundTrack& t : f.soundTracks) {
    EXPECT_EQ(t.channels, 1);
    EXPECT_EQ(t.sampleRate, 48000);
    EXPECT_EQ(t.bitsPerSample, 24);
    EXPECT_EQ(t.blockAlign, 3);
    // Two seconds at 48 kHz with 3 bytes per sample make 288000 bytes, or 5760 in each of the 50
    // frames at 25 fps.
    EXPECT_EQ(t.totalBytes, 2u * 48000 * 3);
    EXPECT_EQ(t.pieces.size(), 50u);  // one element per frame
  }
  EXPECT_LT(f.soundTracks[0].trackNumber, f.soundTracks[1].trackNumber);
  EXPECT_TRUE(looksLikeMxf(test::fixture("mxf_op1a.mxf")));
  EXPECT_FALSE(looksLikeMxf(test::fixture("wave_s16_stereo.wav")));
}

TEST(MxfReader, FrameWrappedStereoTrack) {
  MxfBuilder b;
  b.partition().localSet(kWaveDescriptor, sound(2, 24));  // Block Align missing: 2 × 3
  // 1920 sample frames of 6 bytes are one 25 fps picture's worth of 48 kHz sound. The three
  // elements share a track number, so they must become three pieces of one track.
  for (int i = 0; i < 3; ++i) b.essence(0x16010101, std::vector<uint8_t>(1920 * 6, static_cast<uint8_t>(i)));
  const File f = readBytes(b.w);
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.soundTracks.size(), 1u);
  const SoundTrack& t = f.soundTracks[0];
  EXPECT_EQ(t.trackNumber, 0x16010101u);
  EXPECT_EQ(t.blockAlign, 6);
  EXPECT_EQ(t.totalBytes / 6, 3u * 1920);
  ASSERT_EQ(t.pieces.size(), 3u);
  EXPECT_EQ(t.pieces[1].offset, t.pieces[0].offset + 1920 * 6 + 20);  // 16-byte key, 4-byte length
  EXPECT_FALSE(f.hasVideo);
}

TEST(MxfReader, DescriptorsLinkedToTracks) {
  // Track 2's descriptor comes first in the file; the links, not the order, decide.
  MxfBuilder linked;
  // A descriptor's 0x3006 names a track's 0x4801, and that track's 0x4804 gives the essence
  // number. The 16-bit descriptor goes through 7 to 0x16040102, the 32-bit one through 6 to
  // 0x16040101.
  linked.partition()
      .localSet(kTimelineTrack, {{0x4801, MxfBuilder::u32(7)}, {0x4804, MxfBuilder::u32(0x16040102)}})
      .localSet(kTimelineTrack, {{0x4801, MxfBuilder::u32(6)}, {0x4804, MxfBuilder::u32(0x16040101)}})
      .localSet(kWaveDescriptor,
                [] {
                  auto s = sound(1, 16);
                  s.push_back({0x3006, MxfBuilder::u32(7)});
                  return s;
                }())
      .localSet(kWaveDescriptor, [] {
        auto s = sound(1, 32);
        s.push_back({0x3006, MxfBuilder::u32(6)});
        return s;
      }());
  // The last two numbers have no timeline track, which exercises the fallback.
  for (uint32_t n : {0x16040101u, 0x16040102u, 0x16040103u, 0x16040104u})
    linked.essence(n, std::vector<uint8_t>(96, 0));
  const File f = readBytes(linked.w);
  ASSERT_EQ(f.soundTracks.size(), 4u);
  EXPECT_EQ(f.soundTracks[0].trackNumber, 0x16040101u);
  EXPECT_EQ(f.soundTracks[0].bitsPerSample, 32);
  EXPECT_EQ(f.soundTracks[1].bitsPerSample, 16);
  EXPECT_EQ(f.soundTracks[2].bitsPerSample, 16);  // unlinked: the first descriptor
  EXPECT_EQ(f.soundTracks[3].trackNumber, 0x16040104u);
}

// The rate is a fraction cut down to a whole number: 48000/1001 is 47.95 and becomes 47. Without a
// stated block align, 2 channels of 24 bits give 6. A stated 2 is below that and drops the track,
// while 8 is accepted as padding.
TEST(MxfReader, SoundTrackParameters) {
  const struct {
    const char* name;
    MxfBuilder::Items descriptor;
    int32_t sampleRate;  // 0: the track is dropped
    int32_t blockAlign;
  } cases[] = {
      {"96000/2", sound(2, 24, MxfBuilder::rational(96000, 2)), 48000, 6},
      {"48000/1001", sound(1, 16, MxfBuilder::rational(48000, 1001)), 47, 2},
      {"8-bit", sound(1, 8), 0, 0},
      {"no rate", sound(1, 16, {}), 0, 0},
      {"no channels", sound(0, 16), 0, 0},
      // A frame narrower than its samples would make decoding read past it.
      {"block align too small",
       [] {
         auto s = sound(2, 24);
         s.push_back({0x3D0A, test::ByteWriter().be16(2).bytes});
         return s;
       }(),
       0, 0},
      {"block align larger",
       [] {
         auto s = sound(2, 24);
         s.push_back({0x3D0A, test::ByteWriter().be16(8).bytes});
         return s;
       }(),
       48000, 8},
  };
  for (const auto& c : cases) {
    MxfBuilder b;
    // 48 bytes is a whole number of frames for each accepted block align: 6, 2 and 8.
    b.partition().localSet(kWaveDescriptor, c.descriptor).essence(0x16010101, std::vector<uint8_t>(48, 0));
    const File f = readBytes(b.w);
    // The sound track is the sole essence here, so dropping it makes the whole file fail.
    if (c.sampleRate == 0) {
      EXPECT_TRUE(f.soundTracks.empty()) << c.name;
      EXPECT_FALSE(f.ok) << c.name;
      EXPECT_EQ(f.error, "no audio or video essence") << c.name;
      continue;
    }
    ASSERT_EQ(f.soundTracks.size(), 1u) << c.name;
    EXPECT_EQ(f.soundTracks[0].sampleRate, c.sampleRate) << c.name;
    EXPECT_EQ(f.soundTracks[0].blockAlign, c.blockAlign) << c.name;
  }
}

TEST(MxfReader, PictureCodecs) {
  const struct {
    std::vector<uint8_t> tail;  // bytes 11-13 of Picture Essence Coding
    const char* codec;
  } cases[] = {{{0x02, 0x01, 0x31}, "h264"},     {{0x02, 0x03, 0x06}, "prores"},   {{0x02, 0x03, 0x02}, "dnxhd"},
               {{0x02, 0x03, 0x01}, "jpeg2000"}, {{0x01, 0x00, 0x00}, "rawvideo"}, {{0x02, 0x01, 0x02}, "mpeg2video"},
               {{0x02, 0x02, 0x01}, "unknown"}};
  for (const auto& c : cases) {
    // These eleven bytes are common to all cases; the three from the table follow, and zeros fill
    // the label up to its 16 bytes.
    std::vector<uint8_t> ul{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x02};
    ul.insert(ul.end(), c.tail.begin(), c.tail.end());
    ul.resize(16, 0);
    MxfBuilder b;
    b.partition().localSet(kCdciDescriptor, {{0x3201, ul},
                                             {0x3001, MxfBuilder::rational(30000, 1001)},
                                             {0x3002, MxfBuilder::u32(300)},
                                             {0x3203, MxfBuilder::u32(1920)},
                                             {0x3202, MxfBuilder::u32(1080)}});
    const File f = readBytes(b.w);
    // No essence element is written, so a picture descriptor alone is enough for a usable file.
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.videoCodec, c.codec);
    EXPECT_EQ(f.editRate, Rational(30000, 1001));
    EXPECT_EQ(f.duration, 300);
    EXPECT_EQ(f.width, 1920u);
    EXPECT_EQ(f.height, 1080u);
  }
}

TEST(MxfReader, TimecodeAndCreationTime) {
  // The year is big-endian, 0x07E8 = 2024. Month 13 makes the first date invalid. The last byte
  // counts units of 4 ms, so 125 gives the .500000 expected below.
  std::vector<uint8_t> badDate{0x07, 0xE8, 13, 1, 0, 0, 0, 0};
  std::vector<uint8_t> goodDate{0x07, 0xE8, 5, 1, 12, 34, 56, 125};
  MxfBuilder b;
  // The unusable set precedes the good one in both pairs: a timecode without a start frame, then a
  // date with a bad month. The reader must go on to the next set instead of settling for the
  // first. 90000 frames at 25 fps are 3600 seconds, or 01:00:00:00.
  b.partition()
      .localSet(0x14, {{0x1502, MxfBuilder::u32(25)}})
      .localSet(0x14, {{0x1501, MxfBuilder::u32(90000)}, {0x1502, MxfBuilder::u32(25)}})
      .localSet(0x36, {{0x4405, badDate}})
      .localSet(0x37, {{0x4405, goodDate}})
      .essence(0x15010501, std::vector<uint8_t>(10, 0));
  const File f = readBytes(b.w);
  EXPECT_TRUE(f.ok);
  EXPECT_TRUE(f.hasVideo);  // picture essence without a descriptor
  EXPECT_EQ(f.videoCodec, "");
  EXPECT_EQ(f.editRate, Rational(0, 1));
  EXPECT_EQ(f.timecode, "01:00:00:00");
  EXPECT_EQ(f.creationTime, "2024-05-01T12:34:56.500000Z");
}

// Dark metadata under a UUID key, as camera and editing software write it, is passed over.
TEST(MxfReader, UuidKeyedKlvsArePassedOver) {
  const std::vector<uint8_t> uuidKey = {0xA5, 0x0F, 0x31, 0x9C, 0x7E, 0x21, 0x4B, 0x11,
                                        0x0C, 0x4E, 0x6B, 0x5A, 0x30, 0x00, 0x12, 0x34};
  MxfBuilder b;
  b.partition().klv(uuidKey, std::vector<uint8_t>(40, 0x55)).localSet(kWaveDescriptor, sound(1, 16));
  // A zero-length value must not stop the walk either: the sound element after it still has to be
  // found.
  b.klv(uuidKey, {}).essence(0x16010101, std::vector<uint8_t>(100, 0));
  const File f = readBytes(b.w);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.error, "");
  ASSERT_EQ(f.soundTracks.size(), 1u);
  EXPECT_EQ(f.soundTracks[0].totalBytes, 100u);

  // One that claims more than the file holds is damage.
  MxfBuilder overlong;
  overlong.partition().essence(0x15010501, std::vector<uint8_t>(10, 0));
  // The third argument is the length written into the stream, 1000, though three bytes follow.
  overlong.klv(uuidKey, {1, 2, 3}, 1000);
  EXPECT_EQ(readBytes(overlong.w).error, "damaged KLV stream");
}

TEST(MxfReader, DamagedAndTruncatedStreams) {
  // A key without the SMPTE prefix after picture essence: what came before counts.
  MxfBuilder damaged;
  damaged.partition().essence(0x15010501, std::vector<uint8_t>(10, 0));
  // Being unknown is not enough for a key to be passed over: unlike the UUID key above, sixteen
  // 0x07 bytes end the reading.
  damaged.klv(std::vector<uint8_t>(16, 0x07), {1, 2, 3});
  File f = readBytes(damaged.w);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.error, "damaged KLV stream");

  // An essence element declaring more than the file holds is clamped to the file's end.
  MxfBuilder truncated;
  truncated.partition().localSet(kWaveDescriptor, sound(1, 16));
  truncated.essence(0x16010101, std::vector<uint8_t>(100, 0));
  // The element ends the stream, so its four length bytes start 100 + 4 bytes before the end. 0x83
  // announces a length in the three bytes that follow, which hold 1000000.
  truncated.w.patchBe32(truncated.w.size() - 100 - 4, 0x83000000 | 1000000);
  f = readBytes(truncated.w);
  ASSERT_EQ(f.soundTracks.size(), 1u);
  EXPECT_EQ(f.soundTracks[0].totalBytes, 100u);

  // A local set whose value runs past the end is passed over, not read.
  MxfBuilder hugeSet;
  // A wave descriptor key that claims 0xFFFFFF bytes but is followed by four: the channel count's
  // tag and size, without its value.
  hugeSet.partition().klv({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x48, 0},
                          {0x3D, 0x07, 0x00, 0x04}, 0xFFFFFF);
  EXPECT_EQ(readBytes(hugeSet.w).error, "no audio or video essence");
}

// The pack may follow other bytes, but the search is bounded: 65536 bytes ahead of it are
// accepted, 65539 are not.
TEST(MxfReader, FindsThePartitionPack) {
  const struct {
    size_t runIn;
    const char* error;
  } cases[] = {{0, ""}, {65536, ""}, {65539, "not an MXF file"}};
  for (const auto& c : cases) {
    MxfBuilder b;
    b.w.zeros(c.runIn);
    b.partition().essence(0x15010501, {0});
    EXPECT_EQ(readBytes(b.w).error, c.error) << c.runIn;
  }
  // An empty file is reported like a path that doesn't exist, not as a wrong format.
  test::ByteWriter empty;
  EXPECT_EQ(readBytes(empty).error, "cannot open");
  test::ByteWriter thirteen;
  // The start of a partition pack key, cut three bytes short of 16. A matching beginning must not
  // count as a find.
  thirteen.raw({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01});
  EXPECT_EQ(readBytes(thirteen).error, "not an MXF file");
  EXPECT_EQ(read("/nonexistent.mxf").error, "cannot open");
}

}  // namespace
}  // namespace qvl::media::mxf
