/*
 * Checks the functions that turn parsed MP4 track and movie data into display values: start
 * timecode, creation time, codec name, AAC configuration and child boxes of a sample entry. Tables
 * pair inputs with exact texts. The sound tests build a sample entry byte by byte, hang it on a
 * bare Track and query that, so no whole MP4 file is needed. Input that can't be used must give an
 * empty result.
 */
#include "media/mp4/track_values.h"

#include <gtest/gtest.h>

#include "support/mp4_boxes.h"
#include "support/test_paths.h"

namespace qvl::media::mp4 {
namespace {

using test::mp4::box;
using test::mp4::Bytes;
using test::mp4::cat;

// Flag 1 is drop-frame: at 30 fps two numbers are skipped each minute except every tenth, so ten
// minutes hold 18000 - 18 = 17982 frames. At 60 fps four are skipped, so minute 24 starts at 86400
// + 4 - 22 * 4 = 86316. Flag 2 wraps at 24 hours, turning 25 hours into 01, and flag 4 adds the
// minus sign.
TEST(Mp4TrackValues, StartTimecode) {
  test::TempDir dir;
  struct Case {
    uint32_t frame;
    uint8_t fps;
    uint32_t flags;
    const char* text;
  } cases[] = {
      {1800, 30, 1, "00:01:00;02"},
      {90000, 25, 0, "01:00:00:00"},
      {90000, 25, 4, "-01:00:00:00"},
      {25 * 3600 * 25, 25, 2, "01:00:00:00"},
      {25 * 3600 * 25, 25, 0, "25:00:00:00"},
      {17982, 30, 1, "00:10:00;00"},
      {107892, 30, 1, "01:00:00;00"},
      {86316, 60, 1, "00:24:00;04"},
      {100, 24, 1, "00:00:04;04"},
      {500 * 3600 * 24, 24, 0, "500:00:00:00"},
  };
  for (const Case& c : cases) {
    const auto path = dir.path() / "tc";
    // The frame number sits at bytes 8 to 11, where the track's single chunk offset points; the
    // file is 12 bytes long.
    test::ByteWriter().zeros(8).be32(c.frame).writeTo(path);
    Track track;
    track.chunkOffsets = {8};
    track.tcFrames = c.fps;
    track.tcFlags = c.flags;
    EXPECT_EQ(startTimecode(path, Movie{}, track), c.text) << c.frame << " at " << int(c.fps);
  }
  // Reuses the 12-byte file left by the last case, so a four-byte read at offset 10 would need 14
  // bytes.
  Track track;
  track.tcFrames = 25;
  EXPECT_EQ(startTimecode(dir.path() / "tc", Movie{}, track), "");  // no chunk
  track.chunkOffsets = {10};                                        // the read runs past the end
  EXPECT_EQ(startTimecode(dir.path() / "tc", Movie{}, track), "");
}

// MP4 counts seconds from 1904, and 2082844800 of them lead up to 1970. One second less falls
// before the Unix epoch and gives no text.
TEST(Mp4TrackValues, IsoCreationTime) {
  struct Case {
    std::optional<uint64_t> seconds;
    const char* text;
  } cases[] = {
      {2082844800, "1970-01-01T00:00:00.000000Z"},
      {2082844799, ""},
      {std::nullopt, ""},
      {2082844800ull + 951782400 + 86399, "2000-02-29T23:59:59.000000Z"},  // date -u -d @951868799
      {2082844800ull + 1704067200, "2024-01-01T00:00:00.000000Z"},
  };
  for (const Case& c : cases) {
    Movie movie;
    movie.creationTime = c.seconds;
    EXPECT_EQ(isoCreationTime(movie), c.text);
  }
}

// The names ffmpeg gives these codecs, for every format code the reader knows.
TEST(Mp4TrackValues, CodecNames) {
  // The last five codes come back unchanged: matching respects case and length, and "xd" needs
  // more characters after it to mean mpeg2video.
  const std::pair<const char*, const char*> table[] = {
      {"avc1", "h264"},       {"avc3", "h264"},
      {"hvc1", "hevc"},       {"hev1", "hevc"},
      {"mp4v", "mpeg4"},      {"mp4a", "aac"},
      {"apch", "prores"},     {"apcn", "prores"},
      {"apcs", "prores"},     {"apco", "prores"},
      {"ap4h", "prores"},     {"ap4x", "prores"},
      {"jpeg", "mjpeg"},      {"mjpa", "mjpeg"},
      {"mjpb", "mjpeg"},      {"av01", "av1"},
      {"vp09", "vp9"},        {"dvh1", "hevc"},
      {"lpcm", "pcm"},        {"sowt", "pcm_s16le"},
      {"twos", "pcm_s16be"},  {"in24", "pcm_s24"},
      {"in32", "pcm_s32"},    {"fl32", "pcm_f32"},
      {"fl64", "pcm_f64"},    {"ipcm", "pcm"},
      {"fpcm", "pcm"},        {"ac-3", "ac3"},
      {"ec-3", "eac3"},       {"alac", "alac"},
      {".mp3", "mp3"},        {"Opus", "opus"},
      {"fLaC", "flac"},       {"xdvc", "mpeg2video"},
      {"xd5c", "mpeg2video"}, {"XDVC", "XDVC"},
      {"mp4a ", "mp4a "},     {"", ""},
      {"xd", "xd"},           {"AVC1", "AVC1"},
  };
  for (const auto& [code, name] : table) EXPECT_EQ(codecName(code), name) << code;
}

// A sound sample entry of `version` (0: 36 bytes, 1: 52, 2: 72) followed by child boxes.
Track soundEntry(uint16_t version, const Bytes& childBoxes) {
  const size_t fixed = version == 1 ? 52 : version == 2 ? 72 : 36;
  test::ByteWriter w;
  // Size, type, eight zeros and version take 18 bytes, hence fixed - 18 to fill up the header. The
  // size field also counts the child boxes.
  w.be32(uint32_t(fixed + childBoxes.size())).str("mp4a").zeros(8).be16(version).zeros(fixed - 18).raw(childBoxes);
  Track track;
  track.sampleEntry = w.bytes;
  return track;
}

Bytes esds(const Bytes& descriptors) { return box("esds", cat({Bytes{0, 0, 0, 0}, descriptors})); }

TEST(Mp4TrackValues, AacConfig) {
  const Bytes asc = {0x12, 0x10};
  // ES descriptor with stream dependence, URL (length 3) and OCR flags, size bytes in the
  // 4-byte form, then decoder configuration and decoder specific information.
  const Bytes flagged =
      esds({0x03, 0x80, 0x80, 0x80, 30, 0x00, 0x01, 0xE0, 0x00, 0x05, 0x03, 'a', 'b', 'c',  0x00, 0x07, 0x04, 17,
            0x40, 0x15, 0,    0,    0,  0,    0,    0,    0,    0,    0,    0,   0,   0x05, 0x02, 0x12, 0x10});
  // The three optional fields take 2 + 4 + 2 bytes, so the decoder configuration starts 11 bytes
  // into the descriptor instead of 3. The stated 30 is 11 + 19.
  EXPECT_EQ(aacConfig(soundEntry(0, flagged)), asc);
  // Inside a QuickTime version-1 entry's wave box, after another box.
  const Bytes plain = esds({0x03, 25, 0x00, 0x01, 0x00, 0x04, 17,   0x40, 0x15, 0,    0,    0,    0,   0,
                            0,    0,  0,    0,    0,    0,    0x05, 0x02, 0x12, 0x10, 0x06, 0x01, 0x02});
  const Bytes wave = box("wave", cat({box("frma", {'m', 'p', '4', 'a'}), plain}));
  EXPECT_EQ(aacConfig(soundEntry(1, wave)), asc);
  EXPECT_EQ(sampleEntryBox(soundEntry(1, wave), "frma"), (Bytes{'m', 'p', '4', 'a'}));
  // A decoder specific information of size 0, one running past the box, and no esds.
  EXPECT_TRUE(aacConfig(soundEntry(0, esds({0x03, 5, 0x00, 0x01, 0x00, 0x05, 0x00}))).empty());
  // States nine bytes where one follows.
  EXPECT_TRUE(aacConfig(soundEntry(0, esds({0x05, 0x09, 0x12}))).empty());
  EXPECT_TRUE(aacConfig(soundEntry(2, box("dOps", Bytes(11)))).empty());
  // Finding this box shows that the empty result above comes from the absent esds, not from a
  // misjudged version-2 header length.
  EXPECT_EQ(sampleEntryBox(soundEntry(2, box("dOps", Bytes(11))), "dOps").size(), 11u);
}

TEST(Mp4TrackValues, SampleEntryBoxOnDamagedEntries) {
  Track shortEntry;
  // One byte short of the 36-byte version-0 header.
  shortEntry.sampleEntry = Bytes(35);
  EXPECT_TRUE(sampleEntryBox(shortEntry, "esds").empty());
  Bytes bad = box("enda", {0, 1});
  bad[3] = 40;  // states more than the entry holds
  EXPECT_TRUE(sampleEntryBox(soundEntry(0, bad), "enda").empty());
  EXPECT_EQ(sampleEntryBox(soundEntry(0, box("enda", {0, 1})), "enda"), (Bytes{0, 1}));
  // An empty box and an absent one look the same to the caller.
  EXPECT_TRUE(sampleEntryBox(soundEntry(0, box("enda", {})), "enda").empty());
}

}  // namespace
}  // namespace qvl::media::mp4
