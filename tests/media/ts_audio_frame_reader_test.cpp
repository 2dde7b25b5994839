#include "media/ts/audio_frame_reader.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_paths.h"
#include "support/ts_writer.h"

namespace qvl::media::ts {
namespace {

using qvl::test::ac3Frame;
using qvl::test::adtsFrame;
using qvl::test::concat;
using qvl::test::eac3Frame;
using qvl::test::filler;
using qvl::test::fixture;
using qvl::test::TempDir;
using qvl::test::TsWriter;
using Frame = AudioFrameReader::Frame;
using Bytes = std::vector<uint8_t>;

constexpr int kPid = 0x101;

std::vector<Frame> readAll(AudioFrameReader& reader) {
  std::vector<Frame> frames;
  Frame f;
  while (reader.next(f)) frames.push_back(f);
  return frames;
}

Bytes tail(const Bytes& b, size_t from) { return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end()); }

// A one-programme file whose audio PID carries the given PES packets (PTS, payload).
class Built {
 public:
  Built(int streamType, const std::vector<std::pair<std::optional<int64_t>, Bytes>>& pes) {
    TsWriter ts;
    ts.pat({{1, 0x1000}}).pmt(0x1000, {{streamType, kPid, {}}});
    for (const auto& [pts, payload] : pes) ts.pes(kPid, pts, payload, 0xBD);
    ts.writeTo(path());
    file = read(path());
  }
  std::filesystem::path path() const { return dir.path() / "built.ts"; }
  TempDir dir;
  File file;
};

TEST(TsAudioFrameReader, AacFixtureSteps1024SamplesPerFrame) {
  const auto path = fixture("ts_aac.ts");
  const File file = read(path);
  ASSERT_TRUE(file.ok) << file.error;
  AudioFrameReader reader(path, file, file.streams.at(0).pid);
  const std::vector<Frame> frames = readAll(reader);

  int64_t expected = 0;
  std::ifstream(fixture("ts_aac.packets")) >> expected;  // ffprobe's count
  EXPECT_EQ(static_cast<int64_t>(frames.size()), expected);
  // Ten seconds at 48 kHz, plus the encoder's 1024 priming samples and the last partial frame.
  EXPECT_GE(static_cast<int64_t>(frames.size()) * 1024, 480000 + 1024);
  EXPECT_LT(static_cast<int64_t>(frames.size()) * 1024, 480000 + 1024 + 1024);

  ASSERT_TRUE(frames.front().pts);
  EXPECT_EQ(*frames.front().pts, *file.firstPts);
  // Every stamped frame lies a whole number of 1920-tick frames after the first.
  size_t stamped = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].pts) continue;
    ++stamped;
    EXPECT_EQ(*frames[i].pts, *file.firstPts + 1920 * static_cast<int64_t>(i)) << "frame " << i;
  }
  EXPECT_GT(stamped, frames.size() / 10);
}

TEST(TsAudioFrameReader, SeekLandsAtOrJustBeforeTheTarget) {
  const auto path = fixture("ts_aac.ts");
  const File file = read(path);
  ASSERT_TRUE(file.ok) << file.error;
  const int64_t first = *file.firstPts;
  AudioFrameReader reader(path, file, file.streams.at(0).pid);
  for (int64_t offset : {int64_t{450000}, int64_t{90000}, int64_t{700000}, int64_t{-5000}, int64_t{0}}) {
    SCOPED_TRACE(offset);
    reader.seek(first + offset);
    Frame f;
    ASSERT_TRUE(reader.next(f));
    if (offset <= 0) {
      EXPECT_EQ(f.pts, first);  // from the file's start
      continue;
    }
    while (!f.pts) ASSERT_TRUE(reader.next(f));
    EXPECT_LE(*f.pts, first + offset);
    EXPECT_GT(*f.pts, first + offset - 90000);  // within a second
  }
}

TEST(TsAudioFrameReader, FrameCutAcrossPesPackets) {
  const Bytes a = adtsFrame(100, false, 0x21), b = adtsFrame(120, false, 0x22), c = adtsFrame(90, false, 0x23);
  // One and a half frames, then the rest and one more frame.
  const Bytes first = concat({a, Bytes(b.begin(), b.begin() + 60)});
  const Bytes second = concat({tail(b, 60), c});
  Built built(0x0F, {{9000, first}, {9000 + 3840, second}});
  ASSERT_TRUE(built.file.ok) << built.file.error;
  AudioFrameReader reader(built.path(), built.file, kPid);
  const std::vector<Frame> frames = readAll(reader);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].data, tail(a, 7));
  EXPECT_EQ(frames[0].pts, 9000);
  EXPECT_EQ(frames[1].data, tail(b, 7));
  EXPECT_FALSE(frames[1].pts);  // began in the first packet
  EXPECT_EQ(frames[2].data, tail(c, 7));
  EXPECT_EQ(frames[2].pts, 9000 + 3840);
}

TEST(TsAudioFrameReader, AdtsCrcIsDroppedWithTheHeader) {
  const Bytes a = adtsFrame(100, true, 0x31);
  Built built(0x0F, {{9000, a}});
  AudioFrameReader reader(built.path(), built.file, kPid);
  const std::vector<Frame> frames = readAll(reader);
  ASSERT_EQ(frames.size(), 1u);  // the file's last PES packet is handed out at the end
  EXPECT_EQ(frames[0].data, tail(a, 9));
}

TEST(TsAudioFrameReader, GarbageBetweenAc3FramesIsSkipped) {
  const Bytes a = ac3Frame(2, 0, 0x41), b = ac3Frame(2, 0, 0x42);
  Built built(0x81, {{9000, concat({a, filler(37), b})}});
  AudioFrameReader reader(built.path(), built.file, kPid);
  const std::vector<Frame> frames = readAll(reader);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].data, a);
  EXPECT_EQ(frames[1].data, b);
}

TEST(TsAudioFrameReader, BluRayPcmIsOneFramePerPesPacket) {
  const Bytes header = {0x01, 0xE0, 0x31, 0x40};
  Built built(0x80,
              {{9000, concat({header, filler(480, 0x51)})}, {9450, header}, {9900, concat({header, filler(8, 0x52)})}});
  AudioFrameReader reader(built.path(), built.file, kPid);
  const std::vector<Frame> frames = readAll(reader);
  ASSERT_EQ(frames.size(), 2u);  // the header-only packet gives none
  EXPECT_EQ(frames[0].data, filler(480, 0x51));
  EXPECT_EQ(frames[0].pts, 9000);
  EXPECT_EQ(frames[1].data, filler(8, 0x52));
  EXPECT_EQ(frames[1].pts, 9900);
}

// Dependent substreams (7.1 in E-AC-3) travel in the packet of the independent frame before
// them, as MP4 and Matroska carry them; alone they would decode to nothing and shift time stamps.
TEST(TsAudioFrameReader, Eac3DependentSubstreamsJoinTheirIndependentFrame) {
  const Bytes orphan = eac3Frame(1, 0, 16, 0x60);
  const Bytes i1 = eac3Frame(0, 0, 32, 0x61), d1 = eac3Frame(1, 0, 24, 0x62);
  const Bytes i2 = eac3Frame(0, 0, 32, 0x63), d2 = eac3Frame(1, 0, 24, 0x64), s2 = eac3Frame(0, 1, 16, 0x65);
  const Bytes i3 = eac3Frame(0, 0, 32, 0x66);
  // The second pair is cut by a PES boundary between the independent frame and its substreams.
  Built built(0x87, {{9000, concat({orphan, i1, d1, i2})}, {10920, concat({d2, s2, i3})}});
  ASSERT_TRUE(built.file.ok) << built.file.error;
  AudioFrameReader reader(built.path(), built.file, kPid);
  const std::vector<Frame> frames = readAll(reader);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].data, concat({i1, d1}));
  EXPECT_FALSE(frames[0].pts);  // the packet's time stamp belonged to the orphan
  EXPECT_EQ(frames[1].data, concat({i2, d2, s2}));
  EXPECT_EQ(frames[1].pts, 10920);  // the stamp of the substream that completed it
  EXPECT_EQ(frames[2].data, i3);
  EXPECT_FALSE(frames[2].pts);
}

// A PES packet that never ends (no further unit start on the PID) is handed on in pieces
// instead of being gathered whole: memory stays bounded and no frame is lost.
TEST(TsAudioFrameReader, EndlessPesPacketKeepsEveryFrame) {
  const size_t count = 9000;  // about 1.1 MB of AC-3 frames
  Bytes es;
  for (size_t i = 0; i < count; ++i) {
    const Bytes f = ac3Frame(2, 0, static_cast<uint8_t>(0x20 + i % 64));
    es.insert(es.end(), f.begin(), f.end());
  }
  Built built(0x81, {{9000, es}});
  AudioFrameReader reader(built.path(), built.file, kPid);
  const std::vector<Frame> frames = readAll(reader);
  ASSERT_EQ(frames.size(), count);
  EXPECT_EQ(frames.front().pts, 9000);
  EXPECT_EQ(frames[count - 1].data, ac3Frame(2, 0, static_cast<uint8_t>(0x20 + (count - 1) % 64)));
}

TEST(TsAudioFrameReader, UnknownPidGivesNothing) {
  Built built(0x81, {{9000, ac3Frame(2, 0)}});
  AudioFrameReader reader(built.path(), built.file, 0x555);
  Frame f;
  EXPECT_FALSE(reader.next(f));
  reader.seek(9000);
  EXPECT_FALSE(reader.next(f));
}

TEST(TsAudioFrameReader, SeekInASmallFileRestartsAtTheBeginning) {
  Built built(0x81, {{9000, ac3Frame(2, 0, 0x71)}, {11880, ac3Frame(2, 0, 0x72)}});
  AudioFrameReader reader(built.path(), built.file, kPid);
  Frame f;
  ASSERT_TRUE(reader.next(f));
  ASSERT_TRUE(reader.next(f));
  EXPECT_FALSE(reader.next(f));
  EXPECT_FALSE(reader.next(f));  // stays at the end
  reader.seek(11880);
  ASSERT_TRUE(reader.next(f));
  EXPECT_EQ(f.pts, 9000);
  EXPECT_EQ(f.data, ac3Frame(2, 0, 0x71));
}

}  // namespace
}  // namespace qvl::media::ts
