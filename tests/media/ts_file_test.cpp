#include "media/ts/ts_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "media/ts/h264_sps.h"
#include "support/test_paths.h"
#include "support/ts_writer.h"

namespace qvl::media::ts {
namespace {

using qvl::test::ac3Frame;
using qvl::test::adtsFrame;
using qvl::test::concat;
using qvl::test::filler;
using qvl::test::fixture;
using qvl::test::TempDir;
using qvl::test::TsWriter;

constexpr int64_t kWrap = int64_t{1} << 33;

File readBuilt(TsWriter& ts, const TempDir& dir) {
  ts.writeTo(dir.path() / "built.ts");
  return read(dir.path() / "built.ts");
}

struct AudioCase {
  const char* file;
  int streamType;
  const char* codec;
  int packetSize;
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.file; }

class TsAudioFixture : public ::testing::TestWithParam<AudioCase> {};

// ffmpeg's muxer picks the stream types; its encoders make 48 kHz stereo.
TEST_P(TsAudioFixture, ReportsCodecRateAndChannels) {
  const AudioCase& c = GetParam();
  const File file = read(fixture(c.file));
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.packetSize, c.packetSize);
  EXPECT_EQ(file.syncOffset, c.packetSize == 192 ? 4 : 0);
  ASSERT_EQ(file.streams.size(), 1u);
  const Stream& s = file.streams[0];
  EXPECT_EQ(s.streamType, c.streamType);
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.codec, c.codec);
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(s.channels, 2);
  ASSERT_TRUE(s.firstPts && s.lastPts);
  EXPECT_EQ(file.firstPts, s.firstPts);
  // One second of audio (plus encoder delay): the last PES starts about a second after the first.
  EXPECT_GT(*s.lastPts - *s.firstPts, 60000);
  EXPECT_LT(*s.lastPts - *s.firstPts, 96000);
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, TsAudioFixture,
    ::testing::Values(AudioCase{"ts_ac3.ts", 0x81, "ac3", 188}, AudioCase{"ts_ac3_system_b.ts", 0x06, "ac3", 188},
                      AudioCase{"ts_eac3.ts", 0x87, "eac3", 188}, AudioCase{"ts_eac3_system_b.ts", 0x06, "eac3", 188},
                      AudioCase{"ts_mp3.ts", 0x03, "mp3", 188}, AudioCase{"ts_mp2.ts", 0x03, "mp2", 188},
                      AudioCase{"ts_ac3_m2ts.m2ts", 0x81, "ac3", 192}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(TsFile, AdtsAacGivesItsAudioSpecificConfig) {
  const File file = read(fixture("ts_aac.ts"));
  ASSERT_TRUE(file.ok) << file.error;
  ASSERT_EQ(file.streams.size(), 1u);
  const Stream& s = file.streams[0];
  EXPECT_EQ(s.streamType, 0x0F);
  EXPECT_EQ(s.codec, "aac");
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(s.channels, 2);
  // AAC LC (object type 2), 48 kHz (index 3), channel configuration 2.
  EXPECT_EQ(s.config, (std::vector<uint8_t>{0x11, 0x90}));
}

TEST(TsFile, H264PictureSizeAndRate) {
  const File file = read(fixture("ts_h264_1080p25.ts"));
  ASSERT_TRUE(file.ok) << file.error;
  ASSERT_EQ(file.streams.size(), 1u);
  const Stream& s = file.streams[0];
  EXPECT_EQ(s.kind, 0);
  EXPECT_EQ(s.codec, "h264");
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);  // 1088 coded, cropped by 8
  EXPECT_EQ(s.frameRate, Rational(25, 1));
}

// The SPS of the ffmpeg fixture, moved so that a packet boundary falls inside it: the search
// must pick it up once the rest arrives.
TEST(TsFile, H264SpsCutAcrossPackets) {
  std::ifstream in(fixture("ts_h264_1080p25.ts"), std::ios::binary);
  const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t> startCode = {0, 0, 1, 0x67};
  const auto sps = std::search(whole.begin(), whole.end(), startCode.begin(), startCode.end());
  ASSERT_NE(sps, whole.end());
  const auto end = std::search(sps + 4, whole.end(), startCode.begin(), startCode.begin() + 3);
  ASSERT_LT(end - sps, 120);

  TempDir dir;
  TsWriter ts;
  ts.pat({{1, 0x1000}}).pmt(0x1000, {{0x1B, 0x100, {}}});
  // 170 bytes of elementary data fit in the first packet after the 14-byte PES header.
  std::vector<uint8_t> es = concat({{0, 0, 0, 1, 0x09, 0xF0}, filler(150)});
  es.insert(es.end(), sps, end);
  es = concat({es, {0, 0, 1, 0x65}, filler(300)});
  ts.pes(0x100, 126000, es, 0xE0).pes(0x100, 129600, filler(20), 0xE0);
  const File file = readBuilt(ts, dir);
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.streams.at(0).width, 1920);
  EXPECT_EQ(file.streams.at(0).height, 1080);
  EXPECT_EQ(file.streams.at(0).frameRate, Rational(25, 1));
}

// A picture-order cycle beyond the standard's 255 (here 2^32 - 1) is no SPS: it must not be
// taken for one cut by the end of the bytes, or the search parses the whole collection again
// after every packet.
TEST(TsFile, H264SpsWithAnImpossibleCycleIsRejectedAtOnce) {
  // Baseline profile; sps id 0, log2 0, picture order type 1, then a cycle length of 31 leading
  // zeros (with an emulation-prevention byte) and ones to the end.
  std::vector<uint8_t> nal = {0, 0, 1, 0x67, 66, 0, 30, 0xD3, 0x00, 0x00, 0x03, 0x00, 0x01};
  nal.resize(nal.size() + 65536, 0xFF);
  const H264Sps sps = parseH264Sps(nal.data(), nal.size(), 3);
  EXPECT_FALSE(sps.complete);
  EXPECT_FALSE(sps.cutAtEnd);
}

TEST(TsFile, BluRayPcm) {
  const File file = read(fixture("ts_pcm_bluray.m2ts"));
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.packetSize, 192);
  EXPECT_EQ(file.syncOffset, 4);
  ASSERT_EQ(file.streams.size(), 1u);
  const Stream& s = file.streams[0];
  EXPECT_EQ(s.codec, "pcm_bluray");
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.bitsPerSample, 16);
}

TEST(TsFile, LastPtsUnwrapsPastThe33BitLimit) {
  const File file = read(fixture("ts_wrap.ts"));
  ASSERT_TRUE(file.ok) << file.error;
  const Stream& s = file.streams.at(0);
  ASSERT_TRUE(s.firstPts && s.lastPts);
  // Starts at 95441.5 s (8589735000 ticks) plus the muxer's delay; four seconds long.
  EXPECT_GE(*s.firstPts, 8589735000);
  EXPECT_LT(*s.firstPts, kWrap);
  EXPECT_GT(*s.lastPts, kWrap);
  EXPECT_GT(*s.lastPts - *s.firstPts, 3 * 90000);
  EXPECT_LT(*s.lastPts - *s.firstPts, 4 * 90000);
}

// Two recordings joined end to end, the second's time stamps starting again from 0: the largest
// time stamp of the tail is the first recording's last, as if it stood alone.
TEST(TsFile, LastPtsIsTheLargestOfTheTailWhereTimeStampsRestart) {
  const File joined = read(fixture("ts_restart.ts"));
  const File first = read(fixture("ts_restart_first.ts"));
  ASSERT_TRUE(joined.ok && first.ok) << joined.error << first.error;
  ASSERT_TRUE(first.streams.at(0).lastPts);
  EXPECT_EQ(joined.firstPts, first.firstPts);
  EXPECT_EQ(joined.streams.at(0).lastPts, first.streams.at(0).lastPts);
  EXPECT_GT(*first.streams[0].lastPts - *first.firstPts, 5 * 90000);
}

// Time stamps that never pass the stream's first tell no end: a restart more than the 8 MiB tail
// before the end, or a stream with one time stamp.
TEST(TsFile, NoLastPtsFromTimeStampsThatDoNotPassTheFirst) {
  TempDir dir;
  TsWriter restarted;
  restarted.pat({{1, 0x1000}}).pmt(0x1000, {{0x0F, 0x101, {}}});
  restarted.pes(0x101, 90'000'000, adtsFrame(100)).pes(0x101, 90'001'920, adtsFrame(100));
  for (int i = 0; i < 8 * 1024 * 1024 / 188 + 1; ++i) restarted.packet(0x1FFF, false, filler(184));
  restarted.pes(0x101, 9000, adtsFrame(100)).pes(0x101, 10920, adtsFrame(100));
  const File file = readBuilt(restarted, dir);
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.streams.at(0).firstPts, 90'000'000);
  EXPECT_FALSE(file.streams[0].lastPts);

  TsWriter single;
  single.pat({{1, 0x1000}}).pmt(0x1000, {{0x0F, 0x101, {}}}).pes(0x101, 9000, adtsFrame(100));
  const File one = readBuilt(single, dir);
  ASSERT_TRUE(one.ok) << one.error;
  EXPECT_FALSE(one.streams.at(0).lastPts);
}

TEST(TsFile, UnwrapMovesByWholePeriods) {
  EXPECT_EQ(unwrap(10, kWrap - 10), kWrap + 10);
  EXPECT_EQ(unwrap(kWrap - 10, 10), -10);
  EXPECT_EQ(unwrap((int64_t{1} << 32) + 5, 5), (int64_t{1} << 32) + 5);
  EXPECT_EQ(unwrap(10, 3 * kWrap), 3 * kWrap + 10);
}

TEST(TsFile, LooksLikeTsNeedsThreeSyncBytes) {
  TempDir dir;
  TsWriter ts;
  for (int i = 0; i < 4; ++i) ts.packet(0x1FFF, false, {});
  ts.writeTo(dir.path() / "a.ts");
  EXPECT_TRUE(looksLikeTs(dir.path() / "a.ts"));
  EXPECT_FALSE(looksLikeTs(dir.path() / "missing.ts"));

  TsWriter m2ts(192);
  for (int i = 0; i < 4; ++i) m2ts.packet(0x1FFF, false, {});
  m2ts.writeTo(dir.path() / "b.m2ts");
  EXPECT_TRUE(looksLikeTs(dir.path() / "b.m2ts"));

  ts.out.bytes.resize(563);
  ts.writeTo(dir.path() / "short.ts");
  EXPECT_FALSE(looksLikeTs(dir.path() / "short.ts"));
  const File shortFile = read(dir.path() / "short.ts");
  EXPECT_EQ(shortFile.error, "not a transport stream");
  EXPECT_EQ(shortFile.packetSize, 0);
}

TEST(TsFile, SecondPatEntryWhenTheFirstIsTheNetworkPid) {
  TempDir dir;
  TsWriter ts;
  ts.pat({{0, 0x10}, {1, 0x1000}});
  ts.pmt(0x1000, {{0x81, 0x101, {}}});
  ts.pes(0x101, 9000, ac3Frame(2, 0)).pes(0x101, 11880, ac3Frame(2, 0));
  const File file = readBuilt(ts, dir);
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.streams.at(0).pid, 0x101);
  EXPECT_EQ(file.firstPts, 9000);
  EXPECT_EQ(file.streams[0].lastPts, 11880);
}

struct PrivateCase {
  const char* name;
  std::vector<uint8_t> descriptors;
  std::vector<uint8_t> es;
  int kind;
  const char* codec;
  int channels;
};

TEST(TsFile, PrivateStreamsAreSettledByDescriptorOrContent) {
  const std::vector<uint8_t> registrationAc3 = {0x05, 4, 'A', 'C', '-', '3'};
  const std::vector<uint8_t> eac3Descriptor = {0x7A, 1, 0x00};
  const std::vector<PrivateCase> cases = {
      {"registration AC-3, acmod 7 with LFE", registrationAc3, ac3Frame(7, 1), 1, "ac3", 6},
      {"AC-3 descriptor, acmod 2 with LFE", {0x6A, 1, 0x00}, ac3Frame(2, 1), 1, "ac3", 3},
      {"E-AC-3 descriptor", eac3Descriptor, {}, 1, "eac3", 0},
      {"no descriptor, two ADTS frames", {}, concat({adtsFrame(100), adtsFrame(100)}), 1, "aac", 2},
      {"no descriptor, two AC-3 frames", {}, concat({ac3Frame(1, 0), ac3Frame(1, 0)}), 1, "ac3", 1},
      {"no descriptor, one AC-3 frame and a cut one", {}, concat({ac3Frame(1, 0), filler(40)}), 2, "", 0},
      {"no descriptor, no frame", {}, filler(300), 2, "", 0},
  };
  for (const PrivateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TsWriter ts;
    ts.pat({{1, 0x1000}});
    ts.pmt(0x1000, {{0x06, 0x101, c.descriptors}, {0x1B, 0x100, {}}});
    ts.pes(0x100, 900, {0, 0, 0, 1, 0x09, 0xF0}, 0xE0);
    ts.pes(0x101, 9000, c.es, 0xBD).pes(0x101, 12000, filler(10), 0xBD);
    const File file = readBuilt(ts, dir);
    ASSERT_TRUE(file.ok) << file.error;
    const Stream& s = file.streams.at(0);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.codec, c.codec);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(file.firstPts, 900);  // the video's
  }
}

TEST(TsFile, BluRayPcmHeaderFields) {
  TempDir dir;
  TsWriter ts;
  ts.pat({{1, 0x1000}});
  ts.pmt(0x1000, {{0x80, 0x1100, {}}});
  // 480 bytes of audio, channel assignment 3 (stereo), 48 kHz, 20 bits.
  ts.pes(0x1100, 1000, concat({{0x01, 0xE0, 0x31, 0x80}, filler(480)}), 0xBD);
  ts.pes(0x1100, 1450, concat({{0x01, 0xE0, 0x31, 0x80}, filler(480)}), 0xBD);
  const File file = readBuilt(ts, dir);
  ASSERT_TRUE(file.ok) << file.error;
  const Stream& s = file.streams.at(0);
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(s.bitsPerSample, 20);
}

TEST(TsFile, Failures) {
  TempDir dir;
  EXPECT_EQ(read(dir.path() / "missing.ts").error, "cannot open");

  TsWriter noProgram;
  for (int i = 0; i < 5; ++i) noProgram.packet(0x1FFF, false, filler(184));
  EXPECT_EQ(readBuilt(noProgram, dir).error, "no program found");

  TsWriter noPts;
  noPts.pat({{1, 0x1000}}).pmt(0x1000, {{0x0F, 0x101, {}}});
  noPts.pes(0x101, std::nullopt, adtsFrame(100)).pes(0x101, std::nullopt, adtsFrame(100));
  const File file = readBuilt(noPts, dir);
  EXPECT_FALSE(file.ok);
  EXPECT_EQ(file.error, "no timestamps");
  EXPECT_EQ(file.streams.at(0).sampleRate, 48000);
}

}  // namespace
}  // namespace qvl::media::ts
