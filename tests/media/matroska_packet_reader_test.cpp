#include "media/mkv/packet_reader.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

#include "support/ebml_writer.h"
#include "support/test_paths.h"

namespace qvl::media::mkv {
namespace {

using namespace qvl::test::ebml;

struct Packet {
  int64_t ptsMs = 0;
  size_t size = 0;
  bool operator==(const Packet&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Packet& p) { return os << "{" << p.ptsMs << "," << p.size << "}"; }

// ffprobe's "pts,size" lines.
std::vector<Packet> ffprobePackets(const std::string& name) {
  std::vector<Packet> packets;
  std::ifstream in(qvl::test::fixture(name));
  for (std::string line; std::getline(in, line);) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos)
      packets.push_back({std::stoll(line.substr(0, comma)), std::stoul(line.substr(comma + 1))});
  }
  return packets;
}

// Every frame of the reader, from where it stands.
std::vector<PacketReader::Frame> drain(PacketReader& reader) {
  std::vector<PacketReader::Frame> frames;
  for (PacketReader::Frame f; reader.next(f);) frames.push_back(f);
  return frames;
}

std::vector<Packet> packetsOf(const std::vector<PacketReader::Frame>& frames, int64_t shiftMs = 0) {
  std::vector<Packet> packets;
  for (const auto& f : frames) {
    EXPECT_TRUE(f.pts);  // ffmpeg writes no laces
    EXPECT_EQ(f.pts.value_or(0) % 1000000, 0);
    packets.push_back({f.pts.value_or(0) / 1000000 - shiftMs, f.data.size()});
  }
  return packets;
}

TEST(MatroskaPacketReader, WebmOpusMatchesFfprobe) {
  const auto path = qvl::test::fixture("mkv_opus.webm");
  const File file = read(path);
  ASSERT_TRUE(file.ok) << file.error;
  PacketReader reader(path, file, file.tracks.at(0).number);
  // ffprobe reports block times less the codec delay, in whole milliseconds (6.5 ms -> 7).
  const std::vector<Packet> expected = ffprobePackets("mkv_opus.webm.packets");
  ASSERT_EQ(expected.size(), 101u);
  EXPECT_EQ(packetsOf(drain(reader), 7), expected);
  PacketReader::Frame f;
  EXPECT_FALSE(reader.next(f));
}

TEST(MatroskaPacketReader, LiveWebmMatchesFfprobe) {
  const auto path = qvl::test::fixture("mkv_opus_live.webm");
  const File file = read(path);
  ASSERT_TRUE(file.ok) << file.error;
  PacketReader reader(path, file, 1);
  EXPECT_EQ(packetsOf(drain(reader), 7), ffprobePackets("mkv_opus_live.webm.packets"));
}

TEST(MatroskaPacketReader, InterleavedTracksMatchFfprobe) {
  const auto path = qvl::test::fixture("mkv_av.mkv");
  const File file = read(path);
  ASSERT_TRUE(file.ok) << file.error;
  PacketReader video(path, file, 1);
  PacketReader audio(path, file, 2);
  EXPECT_EQ(packetsOf(drain(video)), ffprobePackets("mkv_av.mkv.video"));
  EXPECT_EQ(packetsOf(drain(audio)), ffprobePackets("mkv_av.mkv.audio"));
}

TEST(MatroskaPacketReader, SeeksBeforeTheFirstAndAfterTheLastCluster) {
  const auto path = qvl::test::fixture("mkv_opus.webm");
  const File file = read(path);
  ASSERT_TRUE(file.ok);
  const int64_t lastCluster = static_cast<int64_t>(file.clusters.back().timecode) * 1000000;
  const std::vector<Packet> all = ffprobePackets("mkv_opus.webm.packets");
  PacketReader reader(path, file, 1);
  PacketReader::Frame f;

  reader.seek(-5000000000);
  ASSERT_TRUE(reader.next(f));
  EXPECT_EQ(*f.pts, 0);
  reader.seek(3600000000000);
  const std::vector<Packet> tail = packetsOf(drain(reader), 7);
  ASSERT_FALSE(tail.empty());
  EXPECT_EQ(tail.front().ptsMs + 7, lastCluster / 1000000);
  EXPECT_EQ(tail.back(), all.back());

  // A time inside the second cluster restarts at that cluster's first block.
  reader.seek(static_cast<int64_t>(file.clusters[1].timecode) * 1000000 + 1);
  ASSERT_TRUE(reader.next(f));
  EXPECT_EQ(*f.pts, static_cast<int64_t>(file.clusters[1].timecode) * 1000000);
}

// One audio track, one cluster at timecode 1000 (ms), holding `blocks`.
class MatroskaHandMadeFile : public ::testing::Test {
 protected:
  std::vector<PacketReader::Frame> framesOf(const Bytes& clusters, uint64_t scale = 1000000, uint64_t track = 1) {
    const Bytes bytes =
        cat({ebmlHeader(), master(kSegment, {master(kInfo, {uintElement(kTimecodeScale, scale)}),
                                             master(kTracks, {audioTrack(1), audioTrack(2)}), clusters})});
    const auto path = writeFile(dir.path() / "file.mkv", bytes);
    file = read(path);
    EXPECT_TRUE(file.ok) << file.error;
    PacketReader reader(path, file, track);
    return drain(reader);
  }
  static Bytes cluster(uint64_t timecode, std::initializer_list<Bytes> blocks) {
    Bytes children = uintElement(kTimecode, timecode);
    for (const Bytes& b : blocks) children = cat({children, b});
    return element(kCluster, children);
  }
  static std::vector<size_t> sizesOf(const std::vector<PacketReader::Frame>& frames) {
    std::vector<size_t> sizes;
    for (const auto& f : frames) sizes.push_back(f.data.size());
    return sizes;
  }
  File file;
  qvl::test::TempDir dir;
};

Bytes counting(size_t n) {
  Bytes out(n);
  std::iota(out.begin(), out.end(), uint8_t{0});
  return out;
}

TEST_F(MatroskaHandMadeFile, Lacing) {
  const uint8_t xiph = 0x02, fixed = 0x04, ebml = 0x06;
  const struct {
    const char* name;
    uint8_t flags;
    Bytes lace;                 // everything after the flags byte
    std::vector<size_t> sizes;  // empty: the block is dropped
  } cases[] = {
      {"xiph 255+45, 10, rest", xiph, cat({{2, 255, 45, 10}, counting(400)}), {300, 10, 90}},
      {"xiph size cut by the end", xiph, {2, 5, 255}, {}},  // its partial sum exceeds the 0 data bytes
      {"fixed over 10", fixed, cat({{2}, counting(10)}), {3, 3, 4}},
      {"fixed, one frame", fixed, cat({{0}, counting(5)}), {5}},
      {"ebml one frame", ebml, cat({{0}, counting(9)}), {9}},
      {"ebml 100, -30, rest", ebml, cat({{2}, vint(100, 1), vint(-30 + 63, 1), counting(200)}), {100, 70, 30}},
      {"ebml 2-byte diff +5", ebml, cat({{2}, vint(10, 1), vint(5 + 8191, 2), counting(30)}), {10, 15, 5}},
      {"ebml negative size kept as 0", ebml, cat({{2}, vint(4, 1), vint(-10 + 63, 1), counting(6)}), {4, 0, 2}},
      {"ebml first size unreadable", ebml, {1, 0x00, 1, 2}, {}},
      {"ebml sizes beyond the data", ebml, cat({{1}, vint(50, 1), counting(10)}), {}},
      {"xiph sizes beyond the data", xiph, cat({{1}, {20}, counting(10)}), {}},
      {"laced without a count byte", xiph, {}, {}},
      {"zero-byte frames kept", fixed, {3}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frames = framesOf(cluster(1000, {simpleBlock(1, 0, c.flags, c.lace), simpleBlock(1, 9, 0x80, {0xEE})}));
    ASSERT_EQ(frames.size(), c.sizes.size() + 1);
    EXPECT_EQ(sizesOf(frames).back(), 1u);  // the marker block after the case
    EXPECT_EQ(frames.back().pts, 1009000000);
    if (c.sizes.empty()) continue;
    std::vector<size_t> sizes = sizesOf(frames);
    sizes.pop_back();
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(frames[0].pts, 1000000000);
    for (size_t i = 1; i + 1 < frames.size(); ++i) EXPECT_FALSE(frames[i].pts);
  }
}

TEST_F(MatroskaHandMadeFile, LacedFramesAreConsecutiveSlices) {
  const auto frames = framesOf(cluster(0, {simpleBlock(1, 0, 0x02, cat({{2, 255, 45, 10}, counting(400)}))}));
  ASSERT_EQ(frames.size(), 3u);
  const Bytes data = counting(400);
  EXPECT_EQ(frames[0].data, Bytes(data.begin(), data.begin() + 300));
  EXPECT_EQ(frames[1].data.front(), 300 % 256);
  EXPECT_EQ(frames[2].data.back(), 399 % 256);
}

TEST_F(MatroskaHandMadeFile, BlocksAndTimes) {
  const auto frames = framesOf(cat({
      cluster(1000, {simpleBlock(1, -1, 0x80, {1}),                           // offset 0xFFFF reads -1
                     master(kBlockGroup, {uintElement(kBlockDuration, 20)}),  // no Block: nothing
                     simpleBlock(2, 0, 0x80, {9, 9}),                         // another track
                     master(kBlockGroup,
                            {element(kBlock, simpleBlockPayload(1, 5, 0, {2, 2})), uintElement(kBlockDuration, 20)}),
                     uintElement(kTimecode, 2000),                                       // replaces the index's 1000
                     simpleBlock(1, 3, 0x80, {3}), element(kSimpleBlock, {0x81, 0x00}),  // under 4 bytes
                     element(kSimpleBlock, {0x00, 0x00, 0x00, 0x80, 0x07})}),            // undecodable track number
      cluster(3000, {simpleBlock(1, 0, 0x80, {4})}),
  }));
  std::vector<int64_t> pts;
  for (const auto& f : frames) pts.push_back(f.pts.value_or(-1));
  EXPECT_EQ(pts, (std::vector<int64_t>{999000000, 1005000000, 2003000000, 3000000000}));
  EXPECT_EQ(frames[1].data, (Bytes{2, 2}));
}

TEST_F(MatroskaHandMadeFile, OtherTrackIsRead) {
  const auto frames = framesOf(cluster(0, {simpleBlock(1, 0, 0x80, {1}), simpleBlock(2, 4, 0x80, {9, 9})}), 1000000, 2);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, (Bytes{9, 9}));
  EXPECT_EQ(frames[0].pts, 4000000);
}

// (cluster timecode + relative timecode) x scale must fit a signed 64-bit number of nanoseconds;
// a block whose time does not is dropped, and reading goes on with the next one.
TEST_F(MatroskaHandMadeFile, BlockTimesOutsideTheRangeAreDropped) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
  const struct {
    uint64_t scale, timecode;
    int16_t relative;
    std::optional<int64_t> pts;
  } cases[] = {
      {1000000, 9223372036854, 0, 9223372036854000000},
      {1000000, 9223372036854, 1, std::nullopt},
      {1000000, 9223372036855, -1, 9223372036854000000},
      {1, kMax, 0, kMax},
      {1, uint64_t{1} << 63, -1, kMax},  // the sum is formed before any wrap
      {1, uint64_t{1} << 63, 0, std::nullopt},
      {1, kAll, 1, std::nullopt},
      {1, 0, -1, -1},
      {2, 0, -32768, -65536},
      {kAll, 0, 0, 0},
      {kAll, 0, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.timecode << " " << c.relative);
    const auto frames = framesOf(
        cat({cluster(c.timecode, {simpleBlock(1, c.relative, 0x80, {1})}), cluster(0, {simpleBlock(1, 0, 0x80, {2})})}),
        c.scale);
    ASSERT_EQ(frames.size(), c.pts ? 2u : 1u);
    if (c.pts) {
      EXPECT_EQ(frames[0].pts, *c.pts);
    }
    EXPECT_EQ(frames.back().data, Bytes{2});
  }
}

TEST_F(MatroskaHandMadeFile, SeekUsesTheIndexAlone) {
  const Bytes clusters =
      cat({cluster(100, {simpleBlock(1, 0, 0x80, {1})}), cluster(300, {simpleBlock(1, 0, 0x80, {3})}),
           cluster(200, {simpleBlock(1, 0, 0x80, {2})})});
  framesOf(clusters);
  PacketReader reader(dir.path() / "file.mkv", file, 1);
  const struct {
    int64_t ns;
    uint8_t first;
  } cases[] = {
      {-1, 1},
      {0, 1},
      {150000000, 1},
      {199999999, 1},
      // The last entry in file order that qualifies, not the latest time.
      {200000000, 2},
      {300000000, 2},
      {INT64_MAX, 2},
  };
  for (const auto& c : cases) {
    reader.seek(c.ns);
    PacketReader::Frame f;
    ASSERT_TRUE(reader.next(f)) << c.ns;
    EXPECT_EQ(f.data, Bytes{c.first}) << c.ns;
  }
}

TEST_F(MatroskaHandMadeFile, UnreadableClusterHeaderEndsTheTrack) {
  framesOf(cat({cluster(1, {simpleBlock(1, 0, 0x80, {1})}), cluster(2, {simpleBlock(1, 0, 0x80, {2})}),
                cluster(3, {simpleBlock(1, 0, 0x80, {3})})}));
  ASSERT_EQ(file.clusters.size(), 3u);
  file.clusters[1].offset = std::filesystem::file_size(dir.path() / "file.mkv");  // no header there
  PacketReader reader(dir.path() / "file.mkv", file, 1);
  const auto frames = drain(reader);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data, Bytes{1});
  PacketReader::Frame f;
  EXPECT_FALSE(reader.next(f));  // still stopped, cluster 3 is not reached
  reader.seek(3000000);
  ASSERT_TRUE(reader.next(f));
  EXPECT_EQ(f.data, Bytes{3});
}

TEST_F(MatroskaHandMadeFile, UnknownSizeClusters) {
  const Bytes head = cat({ebmlHeader(), id(kSegment), unknownSize(), master(kTracks, {audioTrack(1)})});
  const Bytes bytes = cat(
      {head,
       unsizedMaster(kCluster, {uintElement(kTimecode, 5), simpleBlock(1, 0, 0x80, {1}), simpleBlock(1, 1, 0x80, {2})}),
       unsizedMaster(kCluster, {uintElement(kTimecode, 9), simpleBlock(1, 0, 0x80, {3})})});
  const auto path = writeFile(dir.path() / "live.mkv", bytes);
  const File live = read(path);
  ASSERT_EQ(live.clusters.size(), 2u);
  PacketReader reader(path, live, 1);
  std::vector<int64_t> pts;
  for (const auto& f : drain(reader)) pts.push_back(*f.pts);
  EXPECT_EQ(pts, (std::vector<int64_t>{5000000, 6000000, 9000000}));
}

// A file cut anywhere keeps the clusters and frames before the cut and never reads past it.
TEST(MatroskaPacketReader, TruncatedFileGivesAPrefixOfItsFrames) {
  const auto path = qvl::test::fixture("mkv_opus.webm");
  std::ifstream in(path, std::ios::binary);
  const Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const File full = read(path);
  ASSERT_TRUE(full.ok);
  PacketReader fullReader(path, full, 1);
  const auto fullFrames = drain(fullReader);

  qvl::test::TempDir dir;
  const auto cutPath = dir.path() / "cut.webm";
  for (size_t length = 0; length < whole.size(); length += 97) {
    SCOPED_TRACE(length);
    const File part = read(writeFile(cutPath, Bytes(whole.begin(), whole.begin() + length)));
    EXPECT_LE(part.segmentEnd, length);
    ASSERT_LE(part.clusters.size(), full.clusters.size());
    for (size_t i = 0; i < part.clusters.size(); ++i) EXPECT_EQ(part.clusters[i].offset, full.clusters[i].offset);
    if (!part.ok) continue;
    PacketReader reader(cutPath, part, 1);
    const auto frames = drain(reader);
    ASSERT_LE(frames.size(), fullFrames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].data, fullFrames[i].data) << i;
      EXPECT_EQ(frames[i].pts, fullFrames[i].pts) << i;
    }
  }
}

TEST(MatroskaPacketReaderOpen, MissingFileYieldsNothing) {
  File file;
  file.clusters.push_back({0, 0});
  file.segmentEnd = 100;
  PacketReader reader("/nonexistent/file.mkv", file, 1);
  PacketReader::Frame f;
  EXPECT_FALSE(reader.next(f));
  reader.seek(0);
  EXPECT_FALSE(reader.next(f));
}

}  // namespace
}  // namespace qvl::media::mkv
