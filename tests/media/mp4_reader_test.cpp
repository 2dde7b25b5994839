// The replaced operator new below allocates with malloc; GCC cannot see that the two match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "media/mp4/mp4_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <new>
#include <utility>

#include "media/mp4/sample_tables.h"
#include "media/mp4/track_values.h"
#include "support/mp4_boxes.h"
#include "support/test_paths.h"

// The largest single allocation since the last reset: shows that stated sizes and counts are
// checked against the bytes that hold them before anything is allocated for them.
namespace {
std::atomic<size_t> largestAllocation{0};
}  // namespace
void* operator new(size_t n) {
  for (size_t seen = largestAllocation; n > seen && !largestAllocation.compare_exchange_weak(seen, n);) {}
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace qvl::media::mp4 {
namespace {

using test::mp4::box;
using test::mp4::Bytes;
using test::mp4::cat;
using test::mp4::table;

// A file of `size` bytes, zero except where pieces were put, that counts what is read from it:
// shows that large media data is seeked over, never read, without a large file on disk.
class VirtualFile : public std::streambuf {
 public:
  explicit VirtualFile(uint64_t size) : size_(size) {}
  void put(uint64_t offset, const Bytes& bytes) { pieces_[offset] = bytes; }
  uint64_t bytesRead = 0;
  int reads = 0;

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const int64_t base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::end ? int64_t(size_) : int64_t(pos_);
    return seekpos(base + off, std::ios_base::in);
  }
  pos_type seekpos(pos_type p, std::ios_base::openmode) override {
    if (p < 0 || uint64_t(p) > size_) return pos_type(off_type(-1));
    pos_ = uint64_t(p);
    return p;
  }
  std::streamsize xsgetn(char* out, std::streamsize n) override {
    const uint64_t count = std::min<uint64_t>(uint64_t(n), size_ - pos_);
    std::memset(out, 0, count);
    for (const auto& [at, bytes] : pieces_)
      for (uint64_t i = 0; i < bytes.size(); ++i)
        if (at + i >= pos_ && at + i < pos_ + count) out[at + i - pos_] = char(bytes[i]);
    pos_ += count;
    bytesRead += count;
    ++reads;
    return std::streamsize(count);
  }
  int_type underflow() override { return traits_type::eof(); }

 private:
  uint64_t size_;
  uint64_t pos_ = 0;
  std::map<uint64_t, Bytes> pieces_;
};

Bytes soundTrack(uint32_t id) {
  return test::mp4::trak(id, "soun", 48000,
                         cat({table("stts", 1, {10, 1}), table("stsc", 1, {1, 10, 1}), table("stco", 1, {4096})}));
}

Bytes smallMoov(uint32_t timescale = 600) { return box("moov", cat({test::mp4::mvhd(timescale), soundTrack(1)})); }

Movie parseBytes(const Bytes& bytes) {
  test::TempDir dir;
  const auto path = dir.path() / "file.mp4";
  test::ByteWriter{bytes}.writeTo(path);
  return parse(path);
}

// The header of a box whose 64-bit size field says `size`.
Bytes largeHeader(const char* type, uint64_t size) {
  test::ByteWriter w;
  w.be32(1).str(type).be64(size);
  return w.bytes;
}

TEST(Mp4Reader, FailureTexts) {
  const Bytes moov = smallMoov();
  Bytes cut = cat({test::mp4::ftyp(), moov});
  cut.erase(cut.end() - 5, cut.end());
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"no moov", cat({test::mp4::ftyp(), box("mdat", Bytes(100))}), "no moov box"},
      {"cut moov", cut, "truncated moov"},
      {"zero timescale", smallMoov(0), "no movie header"},
      {"empty file", {}, "no moov box"},
  };
  for (const Case& c : cases) {
    const Movie movie = parseBytes(c.bytes);
    EXPECT_FALSE(movie.ok) << c.name;
    EXPECT_EQ(movie.error, c.error) << c.name;
  }
  EXPECT_EQ(parse("/nonexistent/file.mov").error, "cannot open");
  // The tracks of a movie without a usable header are still there.
  EXPECT_EQ(parseBytes(smallMoov(0)).tracks.size(), 1u);
}

// A movie box of more track boxes than any movie has is refused before one track is read: a
// million empty ones took seconds and gigabytes of track records.
TEST(Mp4Reader, TrackCountIsBounded) {
  for (const size_t empty : {size_t{1023}, size_t{1024}}) {
    Bytes moov = cat({test::mp4::mvhd(600), soundTrack(1)});
    for (size_t i = 0; i < empty; ++i) {
      const Bytes trak = box("trak", {});
      moov.insert(moov.end(), trak.begin(), trak.end());
    }
    const Movie movie = parseBytes(box("moov", moov));
    EXPECT_EQ(movie.ok, empty < 1024) << empty;
    EXPECT_EQ(movie.tracks.size(), empty < 1024 ? empty + 1 : 0u) << empty;
    EXPECT_EQ(movie.error, empty < 1024 ? "" : "too many tracks") << empty;
  }
}

// Bytes in memory that count the reads made of them.
class CountedBytes : public std::streambuf {
 public:
  explicit CountedBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
  int reads = 0;

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const int64_t base = dir == std::ios_base::beg   ? 0
                         : dir == std::ios_base::end ? int64_t(bytes_.size())
                                                     : int64_t(pos_);
    return seekpos(base + off, std::ios_base::in);
  }
  pos_type seekpos(pos_type p, std::ios_base::openmode) override {
    if (p < 0 || uint64_t(p) > bytes_.size()) return pos_type(off_type(-1));
    pos_ = uint64_t(p);
    return p;
  }
  std::streamsize xsgetn(char* out, std::streamsize n) override {
    const uint64_t count = std::min<uint64_t>(uint64_t(n), bytes_.size() - pos_);
    std::memcpy(out, bytes_.data() + pos_, count);
    pos_ += count;
    ++reads;
    return std::streamsize(count);
  }
  int_type underflow() override { return traits_type::eof(); }

 private:
  Bytes bytes_;
  uint64_t pos_ = 0;
};

// A million tiny boxes between the media data and the movie box took seconds, a seek and a read
// each, and held a cancel as long: runs of small boxes are read in blocks, and a file of more
// top-level boxes than any recording has is refused.
TEST(Mp4Reader, TopLevelBoxesAreBoundedAndReadInBlocks) {
  constexpr size_t kBound = size_t{1} << 20;
  const Bytes moov = smallMoov();
  for (const size_t boxes : {kBound, kBound + 1}) {
    Bytes bytes;
    bytes.reserve(8 * boxes + moov.size());
    const Bytes empty = box("free", {});
    for (size_t i = 0; i + 1 < boxes; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
    bytes.insert(bytes.end(), moov.begin(), moov.end());
    CountedBytes file(std::move(bytes));
    std::istream in(&file);
    const Movie movie = parse(in);
    EXPECT_EQ(movie.ok, boxes == kBound) << boxes;
    EXPECT_EQ(movie.refused, boxes > kBound) << boxes;
    EXPECT_EQ(movie.error, boxes == kBound ? "" : "too many top-level boxes") << boxes;
    EXPECT_LT(file.reads, 1000) << boxes;
  }
}

TEST(Mp4Reader, MoovSizeIsCheckedBeforeReading) {
  constexpr uint64_t kGiB = 0x40000000;
  // A payload of 1 GiB + 1 is refused from its header alone, whatever the file holds.
  VirtualFile tooLarge(kGiB + 64);
  tooLarge.put(0, largeHeader("moov", kGiB + 17));
  std::istream in1(&tooLarge);
  largestAllocation = 0;
  EXPECT_EQ(parse(in1).error, "moov too large");
  EXPECT_LE(tooLarge.bytesRead, 16u);
  EXPECT_LT(largestAllocation, 4096u);

  // Exactly 1 GiB is allowed by the limit but must fit in the file: a cut one is refused before
  // anything is allocated or read.
  VirtualFile cut(4096);
  cut.put(0, largeHeader("moov", kGiB + 16));
  std::istream in2(&cut);
  largestAllocation = 0;
  EXPECT_EQ(parse(in2).error, "truncated moov");
  EXPECT_LE(cut.bytesRead, 16u);
  EXPECT_LT(largestAllocation, 4096u);
}

TEST(Mp4Reader, LargeMediaDataIsSeekedOver) {
  // ftyp, a 5 GB mdat with a 64-bit size, then the movie box: three header reads, the brand and
  // the movie box; nothing of the media data.
  const Bytes ftyp = test::mp4::ftyp("qt  ");
  const Bytes moov = smallMoov();
  const uint64_t mdatSize = 5'000'000'000;
  VirtualFile file(ftyp.size() + mdatSize + moov.size());
  file.put(0, ftyp);
  file.put(ftyp.size(), largeHeader("mdat", mdatSize));
  file.put(ftyp.size() + mdatSize, moov);
  std::istream in(&file);
  const Movie movie = parse(in);
  ASSERT_TRUE(movie.ok) << movie.error;
  EXPECT_EQ(movie.majorBrand, "qt  ");
  ASSERT_EQ(movie.tracks.size(), 1u);
  EXPECT_EQ(movie.tracks[0].chunkOffsets, std::vector<uint64_t>{4096});
  EXPECT_EQ(file.reads, 4);  // the brand lies in the header read of its box
  EXPECT_EQ(file.bytesRead, 3 * 16 + (moov.size() - 8));
}

TEST(Mp4Reader, SparseFileOnDisk) {
  test::TempDir dir;
  const auto path = dir.path() / "sparse.mov";
  const Bytes ftyp = test::mp4::ftyp("qt  ");
  const uint64_t mdatSize = 5'000'000'000;
  {
    std::ofstream out(path, std::ios::binary);
    const Bytes head = cat({ftyp, largeHeader("mdat", mdatSize)});
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    out.seekp(std::streamoff(ftyp.size() + mdatSize));
    const Bytes moov = smallMoov();
    out.write(reinterpret_cast<const char*>(moov.data()), std::streamsize(moov.size()));
  }
  EXPECT_TRUE(looksLikeMp4(path));
  const Movie movie = parse(path);
  EXPECT_TRUE(movie.ok) << movie.error;
  EXPECT_EQ(movie.tracks.size(), 1u);
}

TEST(Mp4Reader, TopLevelWalk) {
  const Bytes moov = smallMoov();
  const Bytes other = box("moov", cat({test::mp4::mvhd(1000), soundTrack(7), soundTrack(8)}));
  Bytes zeroSize = box("mdat", Bytes(20));
  zeroSize[3] = 0;  // size 0: runs to the end of the file
  Bytes tooSmall = box("free", {});
  tooSmall[3] = 4;
  struct Case {
    const char* name;
    Bytes bytes;
    size_t tracks;
    const char* error;
  } cases[] = {
      {"wide and mdat first", cat({box("wide", {}), box("mdat", Bytes(30)), moov}), 1, ""},
      {"second moov wins", cat({moov, other}), 2, ""},
      {"size 0 ends the walk", cat({moov, zeroSize, other}), 1, ""},
      {"size below header ends the walk", cat({tooSmall, moov}), 0, "no moov box"},
      {"64-bit size", cat({largeHeader("free", 24), Bytes(8), moov}), 1, ""},
  };
  for (const Case& c : cases) {
    const Movie movie = parseBytes(c.bytes);
    EXPECT_EQ(movie.tracks.size(), c.tracks) << c.name;
    EXPECT_EQ(movie.error, c.error) << c.name;
  }
}

TEST(Mp4Reader, LooksLikeMp4) {
  test::TempDir dir;
  struct Case {
    Bytes bytes;
    bool expected;
  } cases[] = {
      {cat({box("skip", {}), box("mdat", {})}), true},
      {test::mp4::ftyp(), true},
      {box("moov", {}), false},  // only 8 bytes
      {cat({box("RIFF", Bytes(8))}), false},
  };
  for (const Case& c : cases) {
    const auto path = dir.path() / "f";
    test::ByteWriter{c.bytes}.writeTo(path);
    EXPECT_EQ(looksLikeMp4(path), c.expected);
  }
}

TEST(Mp4Reader, TrackBoxes) {
  test::ByteWriter v2;  // version-2 sound entry body (after the 8-byte entry header)
  v2.zeros(8)
      .be16(2)
      .zeros(6)
      .be16(2)
      .be16(16)
      .zeros(4)
      .be32(0x10000)
      .be32(72)
      .be64(std::bit_cast<uint64_t>(96000.0))
      .be32(6)
      .be32(0x7F000000)
      .be32(24)
      .be32(3)
      .be32(4)
      .be32(1);
  test::ByteWriter v0;
  v0.zeros(8).be16(0).zeros(6).be16(2).be16(16).zeros(4).be32(44100u << 16);
  const Bytes moov = box(
      "moov",
      cat({test::mp4::mvhd(600, 1200, 3000000000u),
           test::mp4::trak(1, "soun", 96000, cat({test::mp4::stsd("lpcm", v2.bytes), table("stts", 1, {5, 1})}),
                           test::mp4::edts({{600, -1}, {0, 1001}})),
           test::mp4::trak(2, "soun", 44100,
                           cat({test::mp4::stsd("sowt", v0.bytes),
                                // stated counts far beyond what the boxes hold
                                table("stts", 0xFFFFFFFF, {3, 1024, 2}), table("stsz", 0, {0xFFFFFFF0, 10, 20, 30}),
                                table("stsc", 0x7FFFFFFF, {1, 2, 1}), table("stco", 0xFFFFFFFF, {100, 200})})),
           // an entry stating more bytes than stsd holds keeps only the format code
           test::mp4::trak(3, "soun", 8000, cat({table("stsd", 1, {64, 0x74776F73})})),  // "twos"
           // a version-2 entry cut before its rate double
           test::mp4::trak(4, "soun", 8000, test::mp4::stsd("lpcm", Bytes(v2.bytes.begin(), v2.bytes.begin() + 36)))}));
  CountedBytes file(moov);
  std::istream in(&file);
  largestAllocation = 0;
  const Movie movie = parse(in);
  EXPECT_LT(largestAllocation, 4096u);  // not the stated counts
  ASSERT_TRUE(movie.ok) << movie.error;
  EXPECT_EQ(movie.timescale, 600u);
  EXPECT_EQ(movie.duration, 1200u);
  EXPECT_EQ(movie.creationTime, 3000000000u);
  ASSERT_EQ(movie.tracks.size(), 4u);

  const Track& a = movie.tracks[0];
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(a.handler, "soun");
  EXPECT_EQ(a.codec, "lpcm");
  EXPECT_EQ(a.language, "und");
  EXPECT_EQ(a.sampleRate, 96000.0);
  EXPECT_EQ(a.channels, 6u);
  EXPECT_EQ(a.bitsPerSample, 24u);
  EXPECT_EQ(a.formatFlags, 3u);
  EXPECT_EQ(a.sampleCount, 5u);  // no stsz: the stts counts
  ASSERT_EQ(a.edits.size(), 2u);
  EXPECT_EQ(a.edits[0].mediaTime, -1);
  EXPECT_EQ(a.edits[1].mediaTime, 1001);

  const Track& b = movie.tracks[1];
  EXPECT_EQ(b.language, "und");
  EXPECT_EQ(b.sampleRate, 44100.0);
  EXPECT_EQ(b.channels, 2u);
  EXPECT_EQ(b.bitsPerSample, 16u);
  EXPECT_EQ(b.sampleCount, 0xFFFFFFF0u);
  EXPECT_EQ(b.sampleSizes, (std::vector<uint32_t>{10, 20, 30}));
  ASSERT_EQ(b.sttsRuns.size(), 1u);
  EXPECT_EQ(b.chunkRuns.size(), 1u);
  EXPECT_EQ(b.chunkOffsets, (std::vector<uint64_t>{100, 200}));

  const Track& c = movie.tracks[2];
  EXPECT_EQ(c.codec, "twos");
  EXPECT_TRUE(c.sampleEntry.empty());
  EXPECT_EQ(c.channels, 0u);

  const Track& d = movie.tracks[3];
  EXPECT_EQ(d.sampleEntry.size(), 44u);
  EXPECT_EQ(d.sampleRate, 0.0);
  EXPECT_EQ(d.channels, 0u);
}

TEST(Mp4Reader, Language) {
  struct Case {
    uint16_t packed;
    const char* text;
  } cases[] = {{0x15C7, "eng"}, {0x7FFF, "und"}, {0x03FF, "und"}, {0x55C4, "und"}};
  for (const Case& c : cases) {
    const Bytes moov = box(
        "moov", cat({test::mp4::mvhd(600),
                     box("trak", box("mdia", cat({test::mp4::mdhd(48000, 0, c.packed), test::mp4::hdlr("soun")})))}));
    const Movie movie = parseBytes(moov);
    ASSERT_EQ(movie.tracks.size(), 1u);
    EXPECT_EQ(movie.tracks[0].language, c.text) << c.packed;
  }
}

// QuickTime's uncompressed sound states a sample size of 1: each table sample is one whole frame,
// of the bytes the format gives (channels x sample bytes, or the version-1 bytes per frame).
TEST(Mp4Reader, UncompressedSoundSampleSizeOfOne) {
  struct Case {
    const char* code;
    uint16_t version;
    uint16_t channels;
    uint16_t bits;
    uint32_t bytesPerFrame;  // version-1 field
    uint32_t stated;
    uint32_t frameBytes;
  } cases[] = {
      {"sowt", 0, 2, 16, 0, 1, 4}, {"twos", 0, 1, 16, 0, 1, 2},   {"in24", 0, 2, 16, 0, 1, 6},
      {"in24", 1, 2, 16, 6, 1, 6}, {"twos", 1, 6, 16, 12, 1, 12}, {"fl32", 0, 2, 32, 0, 1, 8},
      {"sowt", 0, 2, 16, 0, 4, 4}, {"raw ", 0, 1, 8, 0, 1, 1},    {"mp4a", 0, 2, 16, 0, 1, 1},
  };
  for (const Case& c : cases) {
    test::ByteWriter entry;  // sound entry body after the 8-byte entry header
    entry.zeros(8).be16(c.version).zeros(6).be16(c.channels).be16(c.bits).zeros(4).be32(48000u << 16);
    if (c.version == 1) entry.be32(1).be32(c.bytesPerFrame / c.channels).be32(c.bytesPerFrame).be32(2);
    const Bytes moov = box(
        "moov",
        cat({test::mp4::mvhd(600), test::mp4::trak(1, "soun", 48000,
                                                   cat({test::mp4::stsd(c.code, entry.bytes), table("stts", 1, {6, 1}),
                                                        table("stsz", c.stated, {6}), table("stsc", 1, {1, 3, 1}),
                                                        table("stco", 2, {1000, 2000})}))}));
    const Movie movie = parseBytes(moov);
    ASSERT_EQ(movie.tracks.size(), 1u) << c.code;
    const Track& track = movie.tracks[0];
    EXPECT_EQ(track.fixedSampleSize, c.frameBytes) << c.code << " v" << c.version;
    const std::vector<SampleLoc> locations = sampleLocations(track).entries;
    ASSERT_EQ(locations.size(), 6u) << c.code;
    EXPECT_EQ(locations[2].offset, 1000u + 2 * c.frameBytes) << c.code;
    EXPECT_EQ(locations[3].offset, 2000u) << c.code;
  }
}

// ffmpeg's MOV with H.264 at 30000/1001, sowt PCM and a drop-frame timecode track.
TEST(Mp4Reader, FfmpegMovWithTimecode) {
  const auto path = test::fixture("mp4_h264_sowt_tc.mov");
  ASSERT_TRUE(looksLikeMp4(path));
  const Movie movie = parse(path);
  ASSERT_TRUE(movie.ok) << movie.error;
  EXPECT_EQ(movie.majorBrand, "qt  ");
  ASSERT_EQ(movie.tracks.size(), 3u);
  const Track& video = movie.tracks[0];
  const Track& sound = movie.tracks[1];
  const Track& tc = movie.tracks[2];
  EXPECT_EQ(video.handler, "vide");
  EXPECT_EQ(sound.handler, "soun");
  EXPECT_EQ(tc.handler, "tmcd");
  EXPECT_EQ(codecName(video.codec), "h264");
  EXPECT_EQ(video.width, 160u);
  EXPECT_EQ(video.height, 120u);
  EXPECT_EQ(baseRate(video), Rational(30000, 1001));
  EXPECT_EQ(video.timecodeRefs, std::vector<uint32_t>{tc.id});
  EXPECT_EQ(sound.codec, "sowt");
  EXPECT_EQ(codecName(sound.codec), "pcm_s16le");
  EXPECT_EQ(sound.channels, 2u);
  EXPECT_EQ(sound.sampleRate, 48000.0);
  EXPECT_EQ(sound.bitsPerSample, 16u);
  EXPECT_EQ(sound.sampleCount, 48000u);  // one table sample per PCM frame, 1 s
  EXPECT_EQ(startTimecode(path, movie, tc), "01:00:00;00");
  EXPECT_EQ(presentationStart(movie, video), 0);
}

// ffmpeg's AAC MP4: the priming edit (media time 1024) and the AudioSpecificConfig.
TEST(Mp4Reader, FfmpegAacMp4) {
  const auto path = test::fixture("mp4_aac.mp4");
  const Movie movie = parse(path);
  ASSERT_TRUE(movie.ok) << movie.error;
  ASSERT_EQ(movie.tracks.size(), 1u);
  const Track& track = movie.tracks[0];
  EXPECT_EQ(track.codec, "mp4a");
  ASSERT_FALSE(track.edits.empty());
  EXPECT_EQ(track.edits[0].mediaTime, 1024);
  const std::vector<int64_t> pts = samplePts(movie, track).entries;
  ASSERT_FALSE(pts.empty());
  EXPECT_EQ(pts[0], -1024);
  EXPECT_EQ(presentationStart(movie, track), 0);

  // ffprobe's extradata of the same stream, as hex.
  std::ifstream hexFile(test::fixture("mp4_aac.extradata"));
  std::string hex;
  hexFile >> hex;
  ASSERT_FALSE(hex.empty());
  Bytes expected;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) expected.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  EXPECT_EQ(aacConfig(track), expected);
}

// QuickTime files from a timecode library, their start timecodes in their names.
TEST(Mp4Reader, RealQuickTimeTimecodes) {
  QVL_REQUIRE_REALDATA("mov");
  struct Case {
    const char* file;
    const char* timecode;
    bool video;
  } cases[] = {
      {"TimecodeTrack_23_976_Start-00-58-40-00.mov", "00:58:40:00", false},
      {"TimecodeTrack_24_Start-00-58-40-00.mov", "00:58:40:00", false},
      {"VideoAndTimecodeTrack_29_97i_Start-00-00-00-00.mov", "00:00:00:00", true},
  };
  for (const Case& c : cases) {
    const auto path = test::realdata("mov") / c.file;
    const Movie movie = parse(path);
    ASSERT_TRUE(movie.ok) << c.file << ": " << movie.error;
    const auto tc =
        std::find_if(movie.tracks.begin(), movie.tracks.end(), [](const Track& t) { return t.handler == "tmcd"; });
    ASSERT_NE(tc, movie.tracks.end()) << c.file;
    EXPECT_EQ(startTimecode(path, movie, *tc), c.timecode) << c.file;
    const bool hasVideo =
        std::any_of(movie.tracks.begin(), movie.tracks.end(), [](const Track& t) { return t.handler == "vide"; });
    EXPECT_EQ(hasVideo, c.video) << c.file;
  }
}

}  // namespace
}  // namespace qvl::media::mp4
