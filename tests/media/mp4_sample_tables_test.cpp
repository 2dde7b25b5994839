#include "media/mp4/sample_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "media/mp4/packet_iterator.h"

namespace qvl::media::mp4 {
namespace {

Movie movieAt(uint32_t timescale) {
  Movie movie;
  movie.timescale = timescale;
  movie.ok = true;
  return movie;
}

TEST(Mp4SampleTables, EditOffsets) {
  Track track;
  track.timescale = 30000;
  track.sttsRuns = {{3, 1001}};
  track.sampleCount = 3;
  const Movie movie = movieAt(600);

  // An empty edit of one second, then media time 1001.
  track.edits = {{600, -1}, {300, 1001}};
  EXPECT_EQ(sampleDts(movie, track).entries.front(), 28999);

  // Media time 1001 alone, the first sample shifted forward by its composition offset.
  track.edits = {{300, 1001}};
  track.cttsRuns = {{1, 1001}};
  EXPECT_EQ(sampleDts(movie, track).entries, (std::vector<int64_t>{-1001, 0, 1001}));
  EXPECT_EQ(samplePts(movie, track).entries, (std::vector<int64_t>{0, 0, 1001}));
  EXPECT_EQ(presentationStart(movie, track), 0);

  // A first real edit at a negative media time other than -1 (0x80000000 in a 32-bit list) is
  // no time in the media: the list is ignored, the empty edit before it too.
  track.cttsRuns.clear();
  for (const int64_t mediaTime :
       {int64_t{std::numeric_limits<int32_t>::min()}, int64_t{-2}, std::numeric_limits<int64_t>::min()}) {
    track.edits = {{600, -1}, {300, mediaTime}};
    EXPECT_EQ(sampleDts(movie, track).entries, (std::vector<int64_t>{0, 1001, 2002})) << mediaTime;
    EXPECT_EQ(presentationStart(movie, track), 0) << mediaTime;
  }
}

TEST(Mp4SampleTables, PresentationStart) {
  const Movie movie = movieAt(600);
  Track track;
  track.timescale = 30000;
  track.sttsRuns = {{4, 1001}};
  track.sampleCount = 4;
  track.edits = {{600, 2002}};  // times -2002, -1001, 0, 1001
  EXPECT_EQ(presentationStart(movie, track), 0);
  track.edits.clear();
  track.sttsRuns = {{4, 1001}};
  track.cttsRuns = {{4, -2002}};
  EXPECT_EQ(presentationStart(movie, track), -2002);

  Track empty;
  empty.timescale = 600;
  empty.edits = {{0, 500}};
  EXPECT_EQ(presentationStart(movie, empty), 0);
  empty.edits = {{500, -1}, {0, 0}};
  EXPECT_EQ(presentationStart(movie, empty), 500);
  empty.edits.clear();
  EXPECT_EQ(presentationStart(movie, empty), 0);

  // Every time negative: the smallest one.
  track.edits = {{600, 10000}};
  track.cttsRuns.clear();
  EXPECT_EQ(presentationStart(movie, track), -10000);
}

TEST(Mp4SampleTables, Locations) {
  Track track;
  track.sampleCount = 6;
  track.chunkRuns = {{1, 2}, {3, 1}};
  track.chunkOffsets = {1000, 2000, 3000, 4000};
  track.sampleSizes = {10, 20, 30, 40, 50, 60};
  const std::vector<SampleLoc> locs = sampleLocations(track).entries;
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {{1000, 10}, {1010, 20}, {2000, 30},
                                                               {2030, 40}, {3000, 50}, {4000, 60}};
  ASSERT_EQ(locs.size(), expected.size());
  for (size_t i = 0; i < locs.size(); ++i) {
    EXPECT_EQ(locs[i].offset, expected[i].first) << i;
    EXPECT_EQ(locs[i].size, expected[i].second) << i;
  }

  Track fixed;
  fixed.fixedSampleSize = 4;
  fixed.sampleCount = 3072;
  fixed.chunkRuns = {{1, 1024}};
  fixed.chunkOffsets = {0, 100000, 200000};
  const std::vector<SampleLoc> many = sampleLocations(fixed).entries;
  ASSERT_EQ(many.size(), 3072u);
  EXPECT_EQ(many[1023].offset, 1023u * 4);
  EXPECT_EQ(many[1024].offset, 100000u);
  EXPECT_EQ(many[3071].offset, 200000u + 1023 * 4);
}

TEST(Mp4SampleTables, Rates) {
  Track track;
  track.timescale = 30000;
  track.sttsRuns = {{10, 1001}, {1, 2002}, {10, 1001}};
  track.sampleCount = 21;
  EXPECT_EQ(totalDuration(track), 22022);
  EXPECT_EQ(baseRate(track), Rational(30000, 1001));
  EXPECT_EQ(averageRate(track), Rational(21 * 30000, 22022));
  EXPECT_EQ(averageRate(Track{}), Rational(0, 1));
  EXPECT_EQ(baseRate(Track{}), Rational(0, 1));
}

// One hour of 48 kHz PCM as QuickTime stores it: one table sample per frame.
Track pcmHour() {
  Track track;
  track.timescale = 48000;
  track.fixedSampleSize = 4;
  track.sampleCount = 48000ull * 3600;
  track.sttsRuns = {{uint32_t(track.sampleCount), 1}};
  track.chunkRuns = {{1, 48000}};
  for (uint64_t i = 0; i < 3600; ++i) track.chunkOffsets.push_back(4096 + i * 48000 * 4);
  return track;
}

// Per-sample forms would take gigabytes here: they refuse with an error, and the runs still give
// the answers.
TEST(Mp4SampleTables, LongTracksNeedNoPerSampleMemory) {
  const Movie movie = movieAt(600);
  Track track = pcmHour();
  track.edits = {{600, 2400}};
  for (const SampleList<int64_t>& times : {sampleDts(movie, track), samplePts(movie, track)}) {
    EXPECT_FALSE(times.ok);
    EXPECT_EQ(times.error, "too many samples");
    EXPECT_TRUE(times.entries.empty());
  }
  EXPECT_FALSE(sampleLocations(track).ok);
  EXPECT_EQ(presentationStart(movie, track), 0);
  EXPECT_EQ(totalDuration(track), 48000ll * 3600);

  // A single hostile stts entry asks for 4 billion samples.
  Track hostile;
  hostile.sttsRuns = {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 3}};
  hostile.sampleCount = 2ull * 0xFFFFFFFF;
  hostile.cttsRuns = {{0xFFFFFFFF, std::numeric_limits<int32_t>::min()}};
  EXPECT_FALSE(sampleDts(movie, hostile).ok);
  // Times wrap modulo 2^64 as the per-sample forms would wrap them (computed apart).
  EXPECT_EQ(presentationStart(movie, hostile), -9223372032559808514);
}

// Every sample up to the limit, as many as the tables hold whatever the stated sample count says;
// an error beyond it, never an empty list that looks like a track without samples.
TEST(Mp4SampleTables, ListsHoldEverySampleUpToTheLimit) {
  const Movie movie = movieAt(600);
  constexpr uint64_t kLimit = uint64_t{1} << 24;
  const struct {
    uint64_t timed;   // the stts counts' sum, all in one chunk
    uint64_t stated;  // stsz sample count
    bool ok;
  } cases[] = {
      {5, 2, true},  // more times than stated samples: every time, two locations
      {(1u << 22) + 1, (1u << 22) + 1, true},
      {kLimit, kLimit, true},
      {kLimit + 1, kLimit + 1, false},
      {3, uint64_t{1} << 40, true},  // a damaged count: only the three samples the chunk holds
  };
  for (const auto& c : cases) {
    Track track;
    track.sttsRuns = {{uint32_t(c.timed), 2}};
    track.sampleCount = c.stated;
    track.fixedSampleSize = 4;
    track.chunkRuns = {{1, uint32_t(c.timed)}};
    track.chunkOffsets = {1000};
    const SampleList<int64_t> dts = sampleDts(movie, track);
    EXPECT_EQ(dts.ok, c.ok) << c.timed;
    EXPECT_EQ(dts.error, c.ok ? "" : "too many samples") << c.timed;
    const SampleList<SampleLoc> locations = sampleLocations(track);
    EXPECT_EQ(locations.ok, c.ok) << c.timed;
    if (!c.ok) continue;
    ASSERT_EQ(dts.entries.size(), c.timed);
    EXPECT_EQ(dts.entries.back(), int64_t(c.timed - 1) * 2);
    const uint64_t located = std::min(c.timed, c.stated);
    ASSERT_EQ(locations.entries.size(), located);
    EXPECT_EQ(locations.entries.back().offset, 1000 + (located - 1) * 4);
  }
}

// The packets a decoder would build from the per-sample forms: the first n of both sequences,
// contiguous samples joined while the packet holds at most 0xFFFFF bytes.
std::vector<Packet> referencePackets(const Movie& movie, const Track& track, bool join) {
  const std::vector<SampleLoc> locs = sampleLocations(track).entries;
  const std::vector<int64_t> pts = samplePts(movie, track).entries;
  const size_t n = std::min(locs.size(), pts.size());
  std::vector<Packet> packets;
  for (size_t i = 0; i < n;) {
    Packet p{locs[i].offset, locs[i].size, pts[i]};
    size_t j = i + 1;
    while (join && j < n && p.size <= 0xFFFFF && locs[j].offset == p.offset + p.size) p.size += locs[j++].size;
    packets.push_back(p);
    i = j;
  }
  return packets;
}

std::vector<Packet> iterated(const Movie& movie, const Track& track, bool join) {
  std::vector<Packet> packets;
  PacketIterator it(movie, track, join);
  for (Packet p; it.next(p);) packets.push_back(p);
  return packets;
}

void expectSamePackets(const std::vector<Packet>& a, const std::vector<Packet>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].offset, b[i].offset) << what << " packet " << i;
    ASSERT_EQ(a[i].size, b[i].size) << what << " packet " << i;
    ASSERT_EQ(a[i].pts, b[i].pts) << what << " packet " << i;
  }
}

// Random small tables, damaged ones included: the streaming forms give exactly what the
// per-sample forms give.
TEST(Mp4SampleTables, StreamingMatchesPerSampleForms) {
  std::mt19937 rng(12345);
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  for (int round = 0; round < 400; ++round) {
    const Movie movie = movieAt(pick(0, 2) * 600);
    Track t;
    t.timescale = pick(1, 48000);
    for (uint32_t i = pick(0, 4); i > 0; --i) t.sttsRuns.push_back({pick(0, 40), pick(0, 3) * 512});
    for (uint32_t i = pick(0, 4); i > 0; --i) t.cttsRuns.push_back({pick(0, 30), int32_t(pick(0, 4096)) - 2048});
    for (uint32_t i = pick(0, 3); i > 0; --i)
      t.edits.push_back({pick(0, 1200), pick(0, 3) == 0 ? -1 : int32_t(pick(0, 5000))});
    uint64_t offset = pick(0, 100);
    for (uint32_t i = pick(0, 8); i > 0; --i) {
      t.chunkOffsets.push_back(offset);
      offset += pick(0, 2) == 0 ? pick(0, 200) : 64;  // often back to back
    }
    for (uint32_t i = pick(0, 3), first = 1; i > 0; --i) {
      first = pick(0, 3) == 0 ? pick(0, 9) : first + pick(0, 3);
      t.chunkRuns.push_back({first, pick(0, 12)});
    }
    t.fixedSampleSize = pick(0, 1) ? pick(0, 3) * 8 : 0;
    if (t.fixedSampleSize == 0)
      for (uint32_t i = pick(0, 60); i > 0; --i) t.sampleSizes.push_back(pick(0, 1) ? 8 : pick(0, 40));
    t.sampleCount = pick(0, 80);
    const std::string what = "round " + std::to_string(round);
    for (bool join : {false, true}) expectSamePackets(iterated(movie, t, join), referencePackets(movie, t, join), what);

    const std::vector<int64_t> pts = samplePts(movie, t).entries;
    if (!pts.empty()) {
      int64_t expected = *std::min_element(pts.begin(), pts.end());
      if (!t.edits.empty()) {
        int64_t best = std::numeric_limits<int64_t>::max();
        for (int64_t v : pts)
          if (v >= 0) best = std::min(best, v);
        if (best != std::numeric_limits<int64_t>::max()) expected = best;
      }
      EXPECT_EQ(presentationStart(movie, t), expected) << what;
    }
  }
}

TEST(Mp4SampleTables, PcmPacketsJoinUpToOneMebibyte) {
  // Mono 16-bit, all samples back to back: packets of 0x100000 bytes, 524,288 samples each; a
  // gap in the chunk offsets starts a new packet.
  Track track;
  track.timescale = 48000;
  track.fixedSampleSize = 2;
  track.sampleCount = 3 * 524288;
  track.sttsRuns = {{uint32_t(track.sampleCount), 1}};
  track.chunkRuns = {{1, 262144}};
  track.chunkOffsets = {0, 524288, 1048576, 1048576 + 524288 + 10, 2 * 1048576 + 10, 2 * 1048576 + 524288 + 10};
  const std::vector<Packet> packets = iterated(movieAt(600), track, true);
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[0].size, 0x100000u);
  EXPECT_EQ(packets[1].offset, 1048576u);
  EXPECT_EQ(packets[1].size, 524288u);  // cut by the gap
  EXPECT_EQ(packets[1].pts, 524288);
  EXPECT_EQ(packets[2].offset, 1048576u + 524288 + 10);
  EXPECT_EQ(packets[2].size, 0x100000u);
  EXPECT_EQ(packets[3].size, 524288u);
  EXPECT_EQ(packets[3].pts, 524288 * 5 / 2);
}

TEST(Mp4SampleTables, OneHourPcmStreams) {
  const Track track = pcmHour();
  uint64_t bytes = 0;
  size_t count = 0;
  int64_t lastPts = -1;
  PacketIterator it(movieAt(600), track, true);
  for (Packet p; it.next(p); ++count) {
    bytes += p.size;
    EXPECT_GT(p.pts, lastPts);
    lastPts = p.pts;
  }
  EXPECT_EQ(bytes, track.sampleCount * 4);
  // The chunks lie back to back: packets of 262,144 four-byte samples, 691,200,000 bytes in all.
  EXPECT_EQ(count, 660u);
}

}  // namespace
}  // namespace qvl::media::mp4
