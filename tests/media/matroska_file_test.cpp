#include "media/mkv/matroska_file.h"

#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/ebml_writer.h"
#include "support/test_paths.h"

namespace qvl::media::mkv {
namespace {

using namespace qvl::test::ebml;

// ffprobe's "key=value" lines for a fixture.
std::map<std::string, std::string> probeOf(const std::string& name) {
  std::map<std::string, std::string> values;
  std::ifstream in(qvl::test::fixture(name + ".probe"));
  for (std::string line; std::getline(in, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

std::string firstBytesHex(const std::filesystem::path& path, uint64_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  uint8_t b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", b[0], b[1], b[2], b[3]);
  return text;
}

Bytes segment(std::initializer_list<Bytes> children) { return cat({ebmlHeader(), master(kSegment, children)}); }
Bytes oneTrack() { return master(kTracks, {audioTrack(1)}); }

class MatroskaFileTest : public ::testing::Test {
 protected:
  File readBytes(const Bytes& bytes) { return read(writeFile(dir.path() / "file.mkv", bytes)); }
  qvl::test::TempDir dir;
};

TEST_F(MatroskaFileTest, WebmOpusFromFfmpeg) {
  const auto path = qvl::test::fixture("mkv_opus.webm");
  const auto probe = probeOf("mkv_opus.webm");
  ASSERT_TRUE(looksLikeMatroska(path));
  const File file = read(path);
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.timecodeScale, 1000000u);
  EXPECT_NEAR(file.duration / 1000, std::stod(probe.at("duration")), 0.0005);
  EXPECT_EQ(isoDate(file), probe.at("TAG:creation_time"));

  ASSERT_EQ(file.tracks.size(), 1u);
  const Track& t = file.tracks[0];
  EXPECT_EQ(t.number, 1u);
  EXPECT_EQ(t.type, 2);
  EXPECT_EQ(t.codecId, "A_OPUS");
  EXPECT_EQ(t.codecDelay, 6500000u);    // 312 samples of encoder delay at 48 kHz
  EXPECT_EQ(t.seekPreRoll, 80000000u);  // 80 ms, the Opus recommendation
  EXPECT_EQ(t.samplingFrequency, std::stod(probe.at("sample_rate")));
  EXPECT_EQ(t.channels, std::stoi(probe.at("channels")));
  ASSERT_GE(t.codecPrivate.size(), 19u);
  EXPECT_EQ(std::string(t.codecPrivate.begin(), t.codecPrivate.begin() + 8), "OpusHead");

  // Two seconds cut into half-second clusters; each entry points at a Cluster ID, in time order.
  ASSERT_GE(file.clusters.size(), 4u);
  EXPECT_EQ(file.clusters[0].timecode, 0u);
  for (size_t i = 0; i < file.clusters.size(); ++i) {
    EXPECT_EQ(firstBytesHex(path, file.clusters[i].offset), "1F43B675") << i;
    if (i > 0) EXPECT_GT(file.clusters[i].timecode, file.clusters[i - 1].timecode);
  }
  EXPECT_EQ(file.segmentEnd, std::filesystem::file_size(path));
}

TEST_F(MatroskaFileTest, LiveWebmWithUnknownSegmentSize) {
  const auto path = qvl::test::fixture("mkv_opus_live.webm");
  ASSERT_EQ(firstBytesHex(path, 0x28), "01FFFFFF");  // the Segment's size bytes: unknown
  const File file = read(path);
  ASSERT_TRUE(file.ok) << file.error;
  EXPECT_EQ(file.segmentEnd, std::filesystem::file_size(path));
  EXPECT_EQ(file.tracks.at(0).codecId, "A_OPUS");
  EXPECT_FALSE(file.clusters.empty());
}

TEST_F(MatroskaFileTest, VideoAndAudioTracks) {
  const File file = read(qvl::test::fixture("mkv_av.mkv"));
  ASSERT_TRUE(file.ok) << file.error;
  ASSERT_EQ(file.tracks.size(), 2u);
  EXPECT_EQ(file.tracks[0].type, 1);
  EXPECT_EQ(file.tracks[0].pixelWidth, 64);
  EXPECT_EQ(file.tracks[0].pixelHeight, 48);
  EXPECT_EQ(file.tracks[0].channels, 0);  // no Audio element, no audio defaults
  EXPECT_EQ(file.tracks[1].type, 2);
  EXPECT_EQ(file.tracks[1].codecId, "A_PCM/INT/LIT");
  EXPECT_EQ(file.tracks[1].samplingFrequency, 44100);
  EXPECT_EQ(file.tracks[1].channels, 2);
  EXPECT_EQ(file.tracks[1].bitDepth, 16);
}

TEST_F(MatroskaFileTest, Signature) {
  const auto path = dir.path() / "sig";
  const struct {
    Bytes bytes;
    bool matroska;
  } cases[] = {
      {{0x1A, 0x45, 0xDF, 0xA3}, true},
      {{0x1A, 0x45, 0xDF}, false},
      {{0x1A, 0x45, 0xDF, 0xA4, 0x00}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikeMatroska(writeFile(path, c.bytes)), c.matroska) << c.bytes.size();
  EXPECT_FALSE(looksLikeMatroska(dir.path() / "missing"));
}

TEST_F(MatroskaFileTest, Failures) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "not Matroska"},
      {"other signature", {0x52, 0x49, 0x46, 0x46, 0x00, 0x00}, "not Matroska"},
      {"header only", ebmlHeader(), "no segment"},
      {"header and void", cat({ebmlHeader(), element(kVoid, Bytes(5))}), "no segment"},
      {"unknown-size header", cat({id(kEbml), unknownSize(), element(kSegment, oneTrack())}), "no segment"},
      {"no tracks",
       segment({master(kInfo, {uintElement(kTimecodeScale, 1000000)}), master(kCluster, {uintElement(kTimecode, 0)})}),
       "no tracks"},
  };
  for (const auto& c : cases) {
    const File file = readBytes(c.bytes);
    EXPECT_FALSE(file.ok) << c.name;
    EXPECT_EQ(file.error, c.error) << c.name;
  }
  EXPECT_EQ(read(dir.path() / "missing.mkv").error, "cannot open");

  // Clusters without tracks are still indexed; a file with tracks and no clusters is ok.
  EXPECT_EQ(readBytes(cases[5].bytes).clusters.size(), 1u);
  EXPECT_TRUE(readBytes(segment({oneTrack()})).ok);
}

TEST_F(MatroskaFileTest, ElementsBeforeTheSegmentAreSkipped) {
  const File file = readBytes(cat({ebmlHeader(), element(kVoid, Bytes(3)), master(kSegment, {oneTrack()})}));
  EXPECT_TRUE(file.ok) << file.error;
}

TEST_F(MatroskaFileTest, ValueRules) {
  const File file = readBytes(segment({
      master(kInfo, {uintElement(kTimecodeScale, 0), element(kDuration, {0x3F, 0xC0, 0x00, 0x00}),  // 1.5f
                     element(kDateUtc, Bytes(7))}),
      master(kTracks,
             {master(kTrackEntry, {uintElement(kTrackNumber, 3), element(kCodecId, {'A', '_', 'A', 'A', 'C', 0, 0, 0}),
                                   master(kAudio, {uintElement(kChannels, 2)})}),
              master(kTrackEntry, {uintElement(kTrackNumber, 4), uintElement(kTrackType, 0x1FFFFFFFF, 5),
                                   uintElement(kCodecDelay, 0), textElement(kLanguage, "ger")})}),
  }));
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.timecodeScale, 1u);
  EXPECT_EQ(file.duration, 1.5);
  EXPECT_FALSE(file.dateUTC);
  EXPECT_EQ(isoDate(file), "");
  ASSERT_EQ(file.tracks.size(), 2u);
  EXPECT_EQ(file.tracks[0].number, 3u);
  EXPECT_EQ(file.tracks[0].codecId, "A_AAC");
  EXPECT_EQ(file.tracks[0].samplingFrequency, 8000);
  EXPECT_EQ(file.tracks[0].channels, 2);
  EXPECT_EQ(file.tracks[0].language, "und");
  EXPECT_EQ(file.tracks[1].type, -1);  // the low 32 bits of an over-long number
  EXPECT_EQ(file.tracks[1].language, "ger");

  const File odd = readBytes(segment({master(kInfo, {element(kDuration, {0x3F, 0xC0})}), oneTrack()}));
  EXPECT_EQ(odd.duration, 0);
  EXPECT_EQ(odd.timecodeScale, 1000000u);
}

TEST(MatroskaIsoDate, Table) {
  const struct {
    int64_t dateUTC;
    const char* text;
  } cases[] = {
      {0, "2001-01-01T00:00:00.000000Z"},
      {-1000000000, "2000-12-31T23:59:59.000000Z"},
      {-1, "2001-01-01T00:00:00.000000Z"},  // truncated toward zero
      {768208089999999999, "2025-05-06T07:08:09.000000Z"},
  };
  for (const auto& c : cases) {
    File file;
    file.dateUTC = c.dateUTC;
    EXPECT_EQ(isoDate(file), c.text) << c.dateUTC;
  }
  EXPECT_EQ(isoDate(File{}), "");
}

TEST_F(MatroskaFileTest, UnknownSizeClusterEndsAtTheNextCluster) {
  const Bytes head = cat({ebmlHeader(), id(kSegment), unknownSize(), oneTrack()});
  const Bytes live = unsizedMaster(kCluster, {uintElement(kTimecode, 5), simpleBlock(1, 0, 0x80, {1, 2}),
                                              uintElement(kTimecode, 7), simpleBlock(1, 1, 0x80, {3})});
  const Bytes next = master(kCluster, {uintElement(kTimecode, 40), simpleBlock(1, 0, 0x80, {4})});
  const File file = readBytes(cat({head, live, next, element(kCues, {})}));
  ASSERT_TRUE(file.ok);
  ASSERT_EQ(file.clusters.size(), 2u);
  EXPECT_EQ(file.clusters[0].offset, head.size());
  EXPECT_EQ(file.clusters[0].timecode, 7u);  // the later Timecode wins in an unknown-size cluster
  EXPECT_EQ(file.clusters[1].offset, head.size() + live.size());
  EXPECT_EQ(file.clusters[1].timecode, 40u);
}

TEST_F(MatroskaFileTest, StatedSizesBeyondTheFile) {
  // A CodecPrivate that claims 2^56 - 2 bytes, and a Tracks element cut off with the file.
  const Bytes huge = cat({id(kCodecPrivate), vint((uint64_t{1} << 56) - 2, 8), Bytes(4, 0xAA)});
  const File a = readBytes(segment({master(kTracks, {master(kTrackEntry, {uintElement(kTrackNumber, 1), huge})})}));
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.tracks[0].codecPrivate.empty());

  Bytes cut = segment({oneTrack(), master(kCluster, {uintElement(kTimecode, 9)})});
  cut.resize(cut.size() - 2);  // the Timecode's payload is gone
  const File b = readBytes(cut);
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.clusters.size(), 1u);
  EXPECT_EQ(b.clusters[0].timecode, 0u);
  EXPECT_EQ(b.segmentEnd, cut.size());
}

}  // namespace
}  // namespace qvl::media::mkv
