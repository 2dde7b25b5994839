/*
 * Checks how AudioReader turns decoded blocks into placed chunks (read) and fixed-length segments
 * (readSegment), including start offsets, seeks, refusals and error texts. The earlier tests pass
 * an in-memory decoder to adopt(), so the test itself picks block positions, failures and seek
 * answers; the later ones open WAV files written on the spot or media fixtures. Most sample values
 * are derived from their position, so a shifted or misplaced sample shows up as a wrong value, and
 * they are compared exactly. Where a test keeps a raw pointer to the decoder, the reader owns the
 * object and must outlive the pointer's last use.
 */
#include "audio/audio_reader.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scripted_decoder.h"
#include "support/test_paths.h"
#include "support/wave_builder.h"

namespace qvl::audio {
namespace {

using test::ScriptedDecoder;
using test::SignalDecoder;
using test::syntheticSample;

// A block of `planes` planes whose samples are their own decoder positions (from `first`).
detail::DecodedBlock block(int64_t start, int32_t frames, int planes = 2, int64_t first = 0) {
  // The sample values depend on `first`, not on `start`: block(5000, 10) is placed at 5000 but
  // holds 0 to 9. A test that checks trimming by value must therefore pass both, as in block(600,
  // 600, 2, 600).
  detail::DecodedBlock b;
  b.start = start;
  b.frames = frames;
  b.planes.assign(static_cast<size_t>(planes), std::vector<float>(static_cast<size_t>(frames)));
  for (auto& plane : b.planes)
    for (int32_t i = 0; i < frames; ++i) plane[i] = static_cast<float>(first + i);
  return b;
}

// `startOffset` is the decoder position that the reader reports as 0, so with an offset of 1000 a
// block at 1200 comes out at 200.
AudioStreamDesc stereo(int64_t startOffset = 0) {
  AudioStreamDesc d;
  d.index = 0;
  d.sampleRate = 48000;
  d.channels = 2;
  d.startOffset = startOffset;
  return d;
}

// EXPECT_TRUE is used because the ASSERT macros return without a value and do not compile in a
// function that returns a reader. A refused stream therefore marks the test failed but still hands
// back the reader.
AudioReader readerOf(std::vector<detail::DecodedBlock> blocks, AudioStreamDesc desc = stereo()) {
  AudioReader r;
  EXPECT_TRUE(r.adopt(std::make_unique<ScriptedDecoder>(std::move(blocks)), desc));
  return r;
}

// (start, frames) of every chunk until the end.
std::vector<std::pair<int64_t, int32_t>> placements(AudioReader& r) {
  // Any status other than kReadData ends the list, so an error shortens it just as the end of the
  // stream does.
  std::vector<std::pair<int64_t, int32_t>> out;
  AudioChunk chunk;
  while (r.read(chunk, nullptr) == kReadData) out.emplace_back(chunk.start, chunk.frames);
  return out;
}

// A block of unknown position is placed where the previous one ended: 0, then 0 + 100 = 100, then
// 100 + 50 = 150. Following on this way is not a discontinuity.
TEST(AudioReader, BlocksWithoutTimestampsFollowFromZero) {
  AudioReader r = readerOf({block(kUnknownPosition, 100), block(kUnknownPosition, 50), block(kUnknownPosition, 7)});
  EXPECT_EQ(placements(r), (std::vector<std::pair<int64_t, int32_t>>{{0, 100}, {100, 50}, {150, 7}}));
  EXPECT_EQ(r.discontinuities, 0);
  EXPECT_EQ(r.totalFrames, 157);
}

// A timestamp is compared with the end of the previous chunk as placed, not as stamped. A
// difference of one sample is ignored and the chunk stays contiguous; from two samples on the
// timestamp wins and the jump is counted.
TEST(AudioReader, OneSampleOfJitterIsAbsorbedLargerJumpsAreCounted) {
  struct Case {
    std::vector<int64_t> starts;  // blocks of 100 frames
    std::vector<int64_t> placed;
    int64_t discontinuities;
  };
  // In the first row 101 is one off the expected 100 and is placed at 100, so the next expected
  // position is 200 and 199 is absorbed too. In the fifth row 102 is taken (one jump), which makes
  // 202 expected; 200 is two off and counts as the second jump, and 300 then follows on. In the
  // last row the unknown block fills 100 to 199, so 500 is a jump from 200.
  const Case cases[] = {
      {{0, 101, 199, 300}, {0, 100, 200, 300}, 0},
      {{5, 104, 206}, {5, 105, 205}, 0},
      {{0, 102, 202}, {0, 102, 202}, 1},  // +2: taken, then contiguous
      {{0, 98, 198}, {0, 98, 198}, 1},    // -2: taken (an overlap for the caller)
      {{0, 102, 200, 300}, {0, 102, 200, 300}, 2},
      {{0, kUnknownPosition, 500}, {0, 100, 500}, 1},
  };
  for (const Case& c : cases) {
    std::vector<detail::DecodedBlock> blocks;
    for (const int64_t s : c.starts) blocks.push_back(block(s, 100));
    AudioReader r = readerOf(blocks);
    std::vector<int64_t> placed;
    for (const auto& [start, frames] : placements(r)) placed.push_back(start);
    EXPECT_EQ(placed, c.placed) << c.starts[1];
    EXPECT_EQ(r.discontinuities, c.discontinuities) << c.starts[1];
  }
}

// With an offset of 1000 the block covering 0 to 599 is dropped whole. The one covering 600 to
// 1199 loses its first 400 frames and leaves 200, which start at 0. The third follows at 1200 -
// 1000 = 200.
TEST(AudioReader, StartOffsetDropsAndTrimsLeadingBlocks) {
  AudioReader r = readerOf({block(0, 600, 2, 0), block(600, 600, 2, 600), block(1200, 10, 2, 1200)}, stereo(1000));
  AudioChunk chunk;
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);
  EXPECT_EQ(chunk.start, 0);
  // The raw start stays at the decoder position of the untrimmed block, before both the offset and
  // the trim are applied.
  EXPECT_EQ(chunk.rawStart, 600);
  ASSERT_EQ(chunk.frames, 200);
  ASSERT_EQ(chunk.planes.size(), 2u);
  EXPECT_EQ(chunk.planes[1].size(), 200u);
  EXPECT_EQ(chunk.planes[0].front(), 1000.0f);
  EXPECT_EQ(chunk.planes[0].back(), 1199.0f);
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);
  EXPECT_EQ(chunk.start, 200);
  EXPECT_EQ(r.discontinuities, 0);
  // Counts delivered frames, 200 + 10; what was dropped or trimmed before the offset is not
  // included.
  EXPECT_EQ(r.totalFrames, 210);
}

// The stream description, here two channels, fixes the number of planes whatever a block holds: a
// block of one plane gains a zero-filled second one, and a block of three loses its last. Callers
// can index planes by channel without checking each chunk.
TEST(AudioReader, PlaneCountFollowsTheStream) {
  AudioReader r = readerOf({block(0, 4, 1), block(4, 4, 3)});
  AudioChunk chunk;
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);
  ASSERT_EQ(chunk.planes.size(), 2u);
  EXPECT_EQ(chunk.planes[0], (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(chunk.planes[1], (std::vector<float>{0, 0, 0, 0}));
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);
  ASSERT_EQ(chunk.planes.size(), 2u);
  EXPECT_EQ(chunk.planes[1], (std::vector<float>{0, 1, 2, 3}));
}

// The frame count is cut to the longest plane (4 here, not 1000000), and a shorter plane is padded
// with zeros to that length. Blocks with no frames or no planes yield no chunk, so the first read
// already returns the ten-frame block.
TEST(AudioReader, EmptyAndShortPlanedBlocks) {
  detail::DecodedBlock empty;
  empty.frames = 50;  // no planes: skipped
  detail::DecodedBlock liar = block(10, 4);
  liar.frames = 1000000;  // claims more than its planes hold
  liar.planes[1].resize(2);
  AudioReader r = readerOf({block(0, 0), empty, block(0, 10), liar});
  AudioChunk chunk;
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);
  EXPECT_EQ(chunk.frames, 10);
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);
  EXPECT_EQ(chunk.frames, 4);
  EXPECT_EQ(chunk.planes[1], (std::vector<float>{0, 1, 0, 0}));
  EXPECT_EQ(r.read(chunk, nullptr), kReadEnd);
}

// The decoder's text is passed on as it stands, and a failure without a text gets a generic one,
// so a caller can show `error` after any kReadError seen here. The block before the failure is
// still delivered.
TEST(AudioReader, ReadErrorsCarryAText) {
  AudioChunk chunk;
  AudioReader closed;
  EXPECT_EQ(closed.read(chunk, nullptr), kReadError);
  EXPECT_EQ(closed.error, "not open");

  for (const auto& [text, expected] :
       {std::pair<std::string, std::string>{"AAC: bad frame", "AAC: bad frame"}, {"", "decode error"}}) {
    AudioReader r;
    ASSERT_TRUE(r.adopt(std::make_unique<ScriptedDecoder>(std::vector{block(0, 8)}, kReadError, text), stereo()));
    EXPECT_EQ(r.read(chunk, nullptr), kReadData);
    EXPECT_EQ(r.read(chunk, nullptr), kReadError);
    EXPECT_EQ(r.error, expected);
  }
}

TEST(AudioReader, RefusesInvalidStreams) {
  AudioReader r;
  // Headers that claim rates no recording has, or absurd channel counts (segment reads allocate
  // by them).
  struct Case {
    int32_t rate, channels;
    const char* error;
  };
  // The rate is checked before the channel count: 64 Hz with 55455 channels gives the rate
  // message. The other limits combine both numbers: 768000 × 6 = 4,608,000 samples per second is
  // refused here, while 48000 × 87 = 4,176,000 is accepted below.
  const Case refused[] = {
      {0, 2, "Invalid sample rate"},
      {1, 2, "Invalid sample rate"},
      {999, 2, "Invalid sample rate"},
      {768001, 1, "Invalid sample rate"},
      {2147483647, 2, "Invalid sample rate"},
      {64, 55455, "Invalid sample rate"},
      {48000, 0, "Invalid sample rate / channel count"},
      {768000, 6, "Invalid sample rate / channel count"},
      {192000, 36, "Invalid sample rate / channel count"},
      {8000, 1025, "Invalid sample rate / channel count"},
  };
  // One reader serves all the cases, so a refusal must leave it closed yet able to take the next
  // stream.
  for (const Case& c : refused) {
    AudioStreamDesc bad = stereo();
    bad.sampleRate = c.rate;
    bad.channels = c.channels;
    EXPECT_FALSE(r.adopt(std::make_unique<ScriptedDecoder>(std::vector<detail::DecodedBlock>{}), bad)) << c.rate;
    EXPECT_EQ(r.error, c.error) << c.rate;
    EXPECT_FALSE(r.isOpen());
  }
  // Accepted streams, including the lowest rate (1000, where 999 is refused) and 1024 channels.
  // From the second pair on, adopt() replaces a stream that is already open, without a close()
  // between.
  for (const auto& [rate, channels] : {std::pair{96000, 36}, {48000, 87}, {768000, 4}, {4000, 1024}, {1000, 1}}) {
    AudioStreamDesc big = stereo();
    big.sampleRate = rate;
    big.channels = channels;
    EXPECT_TRUE(r.adopt(std::make_unique<ScriptedDecoder>(std::vector<detail::DecodedBlock>{}), big)) << rate;
  }
}

// Seek targets are stream positions: 4000 becomes decoder position 5000, and -5000 becomes -4000,
// which is clamped to 0. The scripted decoder only records the targets and hands out its blocks in
// order, so the chunks read show how the reader places blocks, not where a seek landed.
TEST(AudioReader, SeekAddsTheStartOffsetAndForgetsThePosition) {
  auto decoder = std::make_unique<ScriptedDecoder>(std::vector{block(5000, 10), block(2000, 10)});
  ScriptedDecoder* d = decoder.get();
  AudioReader r;
  ASSERT_TRUE(r.adopt(std::move(decoder), stereo(1000)));
  AudioChunk chunk;
  ASSERT_TRUE(r.seek(4000));
  ASSERT_TRUE(r.seek(-5000));
  EXPECT_EQ(d->seeks, (std::vector<int64_t>{5000, 0}));
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);
  EXPECT_EQ(chunk.start, 4000);
  // The previous chunk ended at 4010. If the seek did not forget that, the next block, at 2000 -
  // 1000 = 1000, would be counted as a discontinuity.
  ASSERT_TRUE(r.seek(0));
  ASSERT_EQ(r.read(chunk, nullptr), kReadData);  // placed by its own timestamp, no jump counted
  EXPECT_EQ(chunk.start, 1000);
  EXPECT_EQ(r.discontinuities, 0);
  // A refusal by the decoder reaches the caller as false, and a reader without a stream refuses as
  // well.
  d->seekResult = false;
  EXPECT_FALSE(r.seek(10));
  EXPECT_FALSE(AudioReader().seek(0));
}

// A 48 kHz stereo synthetic stream of `length` samples, in uneven blocks.
AudioReader signalReader(SignalDecoder::Script script) {
  // Decoder and description are built from the same script, so length and channels agree between
  // them.
  AudioReader r;
  EXPECT_TRUE(r.adopt(std::make_unique<SignalDecoder>(script), SignalDecoder::describe(script, 48000)));
  return r;
}

// One reader runs through all the cases, forwards and backwards, so readSegment must find its own
// position whatever was read before. Positions outside the stream read as zeros: the case at
// length - 3000 holds 3000 samples and 5000 zeros, and the one at -700 begins with 700 zeros.
TEST(AudioReaderSegment, EqualsTheStreamAnywhere) {
  const int64_t length = 200000;
  struct Case {
    int64_t start, length;
  };
  const Case cases[] = {{0, 5000},       {123457, 9000}, {length - 3000, 8000}, {length + 10, 500}, {-700, 1500},
                        {190000, 10000}, {1, 1}};
  // In the pass without timestamps the sample values are compared only for the starts 0 and -700;
  // status, plane count and plane sizes are checked for every case.
  for (const bool timestamps : {true, false}) {
    SignalDecoder::Script script;
    script.length = length;
    script.blockFrames = 1500;
    script.timestamps = timestamps;
    AudioReader r = signalReader(script);
    // Planes left from an earlier read of the same length are written over, zeros included.
    std::vector<std::vector<float>> planes;
    for (const Case& c : cases) {
      planes.assign(2, std::vector<float>(static_cast<size_t>(c.length), 7.0f));
      ASSERT_EQ(r.readSegment(c.start, c.length, planes, nullptr), kReadData);
      ASSERT_EQ(planes.size(), 2u);
      for (int32_t ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(planes[ch].size(), static_cast<size_t>(c.length));
        for (int64_t i = 0; i < c.length; ++i) {
          const int64_t p = c.start + i;
          // Without timestamps a seek cannot be placed: only a segment from the start is exact.
          if (!timestamps && c.start > 0) continue;
          const float want = p >= 0 && p < length ? syntheticSample(ch, p) : 0.0f;
          ASSERT_EQ(planes[ch][i], want) << c.start << " + " << i << " ts " << timestamps;
        }
      }
    }
  }
}

TEST(AudioReaderSegment, EmptyClosedAndRefused) {
  // Starts with one plane of one sample, so the empty read below must both set the plane count to
  // the stream's two channels and clear the old content.
  std::vector<std::vector<float>> planes{{1.0f}};
  AudioReader closed;
  EXPECT_EQ(closed.readSegment(0, 10, planes, nullptr), kReadError);
  EXPECT_EQ(closed.error, "not open");

  SignalDecoder::Script script;
  script.length = 1000;
  AudioReader r = signalReader(script);
  ASSERT_EQ(r.readSegment(10, 0, planes, nullptr), kReadData);
  EXPECT_EQ(planes, (std::vector<std::vector<float>>{{}, {}}));
  // A negative length counts as an empty segment, not as an error.
  ASSERT_EQ(r.readSegment(10, -5, planes, nullptr), kReadData);
  EXPECT_EQ(planes.size(), 2u);

  script.refuseSeek = true;
  AudioReader refusing = signalReader(script);
  EXPECT_EQ(refusing.readSegment(5000, 10, planes, nullptr), kReadError);
  EXPECT_EQ(refusing.error, "seek failed");

  // The script is reused for the next reader, so the refusal is switched off to leave the decoding
  // failure as its one fault.
  script.refuseSeek = false;
  script.failAt = 0;
  script.failText = "broken";
  AudioReader failing = signalReader(script);
  EXPECT_EQ(failing.readSegment(0, 10, planes, nullptr), kReadError);
  EXPECT_EQ(failing.error, "broken");

  CancellationToken token;
  // The token is set before the call. Cancelling has a status of its own, so callers can tell it
  // from a failure.
  token.cancelled = true;
  AudioReader cancelled = signalReader({.length = 1000});
  EXPECT_EQ(cancelled.readSegment(0, 10, planes, &token), kReadCancelled);
}

// The gap before a first block that starts late is filled with zeros: ten of them, then samples 10
// to 14 of the block. The read still succeeds.
TEST(AudioReaderSegment, FirstBlockLaterThanZeroAtTheStart) {
  AudioReader r = readerOf({block(10, 20, 2, 10)});
  std::vector<std::vector<float>> planes;
  ASSERT_EQ(r.readSegment(0, 15, planes, nullptr), kReadData);
  EXPECT_EQ(planes[0], (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12, 13, 14}));
}

// The first attempt seeks to 300000 - 12000 = 288000. Resuming 5000 late gives 293000, which is
// early enough; 20000 late gives 308000, past the start, so the reader seeks again to 300000 -
// 48000 = 252000 and resumes at 272000.
TEST(AudioReaderSegment, GrowsThePreRollWhenTheDecoderResumesLate) {
  // Pre-roll 12000 at 48 kHz: resuming 5000 late still lands before the segment; 20000 late
  // needs a second attempt from 4 × 12000 before it.
  for (const auto& [late, seeks] :
       {std::pair<int64_t, std::vector<int64_t>>{5000, {288000}}, {20000, {288000, 252000}}}) {
    SignalDecoder::Script script;
    script.length = 400000;
    script.resumeLateBy = late;
    auto decoder = std::make_unique<SignalDecoder>(script);
    SignalDecoder* d = decoder.get();
    AudioReader r;
    ASSERT_TRUE(r.adopt(std::move(decoder), SignalDecoder::describe(script, 48000)));
    std::vector<std::vector<float>> planes;
    ASSERT_EQ(r.readSegment(300000, 100, planes, nullptr), kReadData);
    EXPECT_EQ(d->seeks, seeks) << late;
    for (int64_t i = 0; i < 100; ++i) ASSERT_EQ(planes[1][i], syntheticSample(1, 300000 + i)) << late;
  }
}

TEST(AudioReaderSegment, AlwaysLateGivesZerosAfterFourAttempts) {
  // Every block starts after the wanted position, whatever was asked.
  std::vector<detail::DecodedBlock> blocks;
  // One block for each attempt: a late block makes the reader give up the attempt and seek again,
  // which uses up one entry.
  for (int i = 0; i < 4; ++i) blocks.push_back(block(2000000 + i, 10));
  auto decoder = std::make_unique<ScriptedDecoder>(blocks);
  ScriptedDecoder* d = decoder.get();
  AudioReader r;
  ASSERT_TRUE(r.adopt(std::move(decoder), stereo()));
  std::vector<std::vector<float>> planes;
  ASSERT_EQ(r.readSegment(1000000, 50, planes, nullptr), kReadData);
  // The distance before the segment grows fourfold each time, from 12000 to 768000. After the
  // fourth late block the reader stops trying and reports success with zeros, so a caller cannot
  // tell this result from silence by the status.
  EXPECT_EQ(d->seeks, (std::vector<int64_t>{1000000 - 12000, 1000000 - 48000, 1000000 - 192000, 1000000 - 768000}));
  EXPECT_EQ(planes, (std::vector<std::vector<float>>(2, std::vector<float>(50, 0.0f))));
}

}  // namespace
}  // namespace qvl::audio

namespace qvl::audio {
namespace {

// A 16-bit mono WAV of a pseudo-random sequence, written by hand; sample i is pcm16(i) / 32768.
int16_t pcm16(int64_t i) { return static_cast<int16_t>((static_cast<uint64_t>(i) * 2654435761u) >> 11); }

TEST(AudioReaderFile, TenMinuteWavSegmentsEqualTheFullDecode) {
  const int64_t length = 10LL * 60 * 48000;
  test::TempDir dir;
  const auto path = dir.path() / "ten_minutes.wav";
  {
    // 28,800,000 samples take 57.6 MB; the enclosing scope frees them before decoding starts.
    std::vector<uint8_t> pcm(static_cast<size_t>(length) * 2);
    for (int64_t i = 0; i < length; ++i) {
      // The samples are stored low byte first, as WAV requires. Going through the unsigned type
      // keeps the sign bit from spreading in the shift.
      const uint16_t v = static_cast<uint16_t>(pcm16(i));
      pcm[2 * i] = static_cast<uint8_t>(v);
      pcm[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    test::pcmWave(1, 48000, 16, pcm).writeTo(path);
  }
  // A 16-bit value divided by 32768 is exact in a float, so the comparisons below need no
  // tolerance. Outside the file the expected value is zero.
  const auto expectedAt = [&](int64_t p) { return p >= 0 && p < length ? pcm16(p) / 32768.0f : 0.0f; };

  AudioReader full;
  ASSERT_TRUE(full.open(path)) << full.error;
  EXPECT_EQ(full.desc.length, length);
  AudioChunk chunk;
  int64_t next = 0;
  while (full.read(chunk, nullptr) == kReadData) {
    // Chunks must follow one another without gap or overlap; together with the final check on
    // `next` this covers every sample once.
    ASSERT_EQ(chunk.start, next);
    for (int32_t i = 0; i < chunk.frames; ++i) ASSERT_EQ(chunk.planes[0][i], expectedAt(next + i));
    next += chunk.frames;
  }
  ASSERT_EQ(next, length);

  AudioReader r;
  ASSERT_TRUE(r.open(path));
  // The third segment crosses the end, with 50000 samples and then 46000 zeros, and the fourth
  // lies wholly past it. The last one, a single sample near the start, then requires the same
  // reader to come back from beyond the end.
  for (const auto& [start, n] : {std::pair<int64_t, int64_t>{0, 96000},
                                 {length / 2 + 12345, 96000},
                                 {length - 50000, 96000},
                                 {length + 1000, 4800},
                                 {7, 1}}) {
    std::vector<std::vector<float>> planes;
    ASSERT_EQ(r.readSegment(start, n, planes, nullptr), kReadData);
    ASSERT_EQ(planes.size(), 1u);
    ASSERT_EQ(planes[0].size(), static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(planes[0][i], expectedAt(start + i)) << start << " + " << i;
  }
}

TEST(AudioReaderFile, WaveListsOneStream) {
  std::string error;
  const auto streams = AudioReader::listAudioStreams(test::fixture("audio_two_tones.wav"), &error);
  ASSERT_EQ(streams.size(), 1u) << error;
  EXPECT_EQ(streams[0].index, 0);
  EXPECT_EQ(streams[0].channels, 2);
  EXPECT_EQ(streams[0].sampleRate, 48000);
  EXPECT_EQ(streams[0].length, 192000);
}

TEST(AudioReaderFile, RejectedWaveEndsTheSearchWithItsText) {
  // Frames of 2 bytes cannot hold two 16-bit channels: the WAVE opener refuses the file itself.
  test::TempDir dir;
  const auto path = dir.path() / "short_frames.wav";
  // Two 16-bit samples need 4 bytes per frame and the header declares 2. Opening and listing must
  // report the same text.
  test::pcmWave(2, 48000, 16, std::vector<uint8_t>(4000, 0), 1, 2).writeTo(path);
  AudioReader r;
  EXPECT_FALSE(r.open(path));
  EXPECT_EQ(r.error, "Cannot open");
  std::string error;
  EXPECT_TRUE(AudioReader::listAudioStreams(path, &error).empty());
  EXPECT_EQ(error, "Cannot open");
}

// What cannot be read as a file is refused at once with its reason; a FIFO named like media
// does not make the reader wait for a writer.
TEST(AudioReaderFile, WhatIsNotAReadableFileIsRefusedWithItsReason) {
  test::TempDir dir;
  const auto fifo = dir.path() / "clip.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The permissions are taken from a copy, so the shared fixture stays readable for the other
  // tests.
  const auto locked = dir.path() / "locked.wav";
  std::filesystem::copy_file(test::fixture("audio_two_tones.wav"), locked);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;  // reads whatever the permissions say
  struct Case {
    std::filesystem::path path;
    const char* error;
  };
  const Case cases[] = {
      {fifo, "File does not exist or is not a regular file"},
      {dir.path(), "File does not exist or is not a regular file"},
      {dir.path() / "missing.wav", "File does not exist or is not a regular file"},
      {dir.path() / "missing" / "x.wav", "File does not exist or is not a regular file"},
      {locked, root ? "" : "Permission denied"},
  };
  for (const Case& c : cases) {
    if (std::string(c.error).empty()) continue;
    AudioReader r;
    EXPECT_FALSE(r.open(c.path)) << c.path;
    EXPECT_EQ(r.error, c.error) << c.path;
    // Listing streams goes through a separate entry point and must refuse with the same reason as
    // open().
    std::string listed;
    EXPECT_TRUE(AudioReader::listAudioStreams(c.path, &listed).empty()) << c.path;
    EXPECT_EQ(listed, c.error) << c.path;
  }
}

// A seek to the far end of the number range finds the end of every kind of file.
TEST(AudioReaderFile, SeekFarPastTheEndEndsTheStream) {
  for (const char* file :
       {"codec_aac.ts", "codec_opus.webm", "codec_aac.mp4", "timeline.ogg", "timeline.mpg", "audio_two_tones.wav"}) {
    AudioReader r;
    ASSERT_TRUE(r.open(test::fixture(file))) << file << ": " << r.error;
    // INT64_MAX overflows as soon as a positive start offset is added. Half of it leaves room for
    // an offset but overflows when multiplied by 3 or more, as a change of time units may do. The
    // last target is merely past the end.
    for (const int64_t target : {INT64_MAX, INT64_MAX / 2, r.desc.length + 1000000}) {
      if (!r.seek(target)) continue;  // refusing is fine; overflowing is not
      AudioChunk chunk;
      int32_t status;
      int reads = 0;
      // The limit of 1000 chunks keeps the loop finite wherever the seek lands; the check after it
      // asks only that no read failed.
      while ((status = r.read(chunk, nullptr)) == kReadData && ++reads < 1000) {}
      EXPECT_NE(status, kReadError) << file << ": " << r.error;
    }
  }
}

// A reader asked for one channel delivers it sample for sample as a reader of every channel
// does, whichever decoder reads the file, and leaves the planes of the other channels empty.
TEST(AudioReaderFile, ASelectedChannelIsDecodedAloneAndUnchanged) {
  const auto chunksOf = [](AudioReader& r) {
    std::vector<AudioChunk> chunks;
    // The same chunk is refilled by each read, so push_back stores a copy of it.
    for (AudioChunk chunk; r.read(chunk, nullptr) == kReadData;) chunks.push_back(chunk);
    return chunks;
  };
  for (const char* file : {"audio_two_tones.wav", "codec_lpcm.mov", "codec_opus6.mkv", "codec_aac.mp4",
                           "codec_aac_stereo.aac", "codec_ac3_51.mp4"}) {
    AudioReader all, one;
    ASSERT_TRUE(all.open(test::fixture(file))) << file << ": " << all.error;
    ASSERT_TRUE(one.open(test::fixture(file))) << file << ": " << one.error;
    ASSERT_GE(all.desc.channels, 2) << file;
    const size_t last = static_cast<size_t>(all.desc.channels) - 1;
    // Takes the last channel, so a decoder that simply delivered its first one would be noticed.
    // The chosen samples must stay at their own index and not move to plane 0.
    ChannelSelection selection;
    selection.taken.assign(last + 1, false);
    selection.taken[last] = true;
    // The selection is made after open() and before the first read, so it holds from the first
    // chunk on.
    one.selectChannels(selection);

    const std::vector<AudioChunk> every = chunksOf(all), alone = chunksOf(one);
    // Selecting a channel must not change how the stream is cut: the number of chunks and their
    // starts are the same as for the full reader.
    ASSERT_EQ(every.size(), alone.size()) << file;
    for (size_t k = 0; k < every.size(); ++k) {
      EXPECT_EQ(alone[k].start, every[k].start) << file;
      ASSERT_EQ(alone[k].planes.size(), last + 1) << file;
      EXPECT_EQ(alone[k].planes[last], every[k].planes[last]) << file << " chunk " << k;
      for (size_t c = 0; c < last; ++c) EXPECT_TRUE(alone[k].planes[c].empty()) << file;
    }

    // Both readers have been read to their end by now, so this also shows that readSegment goes
    // back by itself and that the selection still applies after that seek.
    std::vector<std::vector<float>> everySegment, aloneSegment;
    ASSERT_EQ(all.readSegment(3000, 7000, everySegment, nullptr), kReadData) << file;
    ASSERT_EQ(one.readSegment(3000, 7000, aloneSegment, nullptr), kReadData) << file;
    ASSERT_EQ(aloneSegment.size(), last + 1) << file;
    EXPECT_EQ(aloneSegment[last], everySegment[last]) << file;
    EXPECT_TRUE(aloneSegment[0].empty()) << file;
  }
}

// A failed open leaves the reader usable: the next open succeeds and clears the old error text.
// close() also resets the description, so a stale sample rate cannot be read from a closed reader.
TEST(AudioReaderFile, OpenFailuresLeaveItClosed) {
  AudioReader r;
  EXPECT_FALSE(r.open("/nonexistent/file.wav"));
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(r.isOpen());
  ASSERT_TRUE(r.open(test::fixture("audio_two_tones.wav")));
  EXPECT_TRUE(r.error.empty());
  r.close();
  EXPECT_FALSE(r.isOpen());
  EXPECT_EQ(r.desc.sampleRate, 0);
}

}  // namespace
}  // namespace qvl::audio
