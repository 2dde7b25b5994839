#include "audio/analysis_stream.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "audio/mixed_segment_reader.h"
#include "support/ffmpeg_decode_match.h"
#include "support/peak_heap.h"
#include "support/scripted_decoder.h"
#include "support/test_paths.h"

namespace qvl::audio {
namespace {

using test::SignalDecoder;

// A pipe reading a synthetic stream at `rate`, channel 0 at gain 1, to 8000 Hz.
std::unique_ptr<AnalysisStream::Pipe> signalPipe(const SignalDecoder::Script& script, int32_t rate) {
  auto pipe = std::make_unique<AnalysisStream::Pipe>();
  EXPECT_TRUE(pipe->reader.adopt(std::make_unique<SignalDecoder>(script), SignalDecoder::describe(script, rate)));
  pipe->gains = {{0, 1.0f}};
  pipe->resampler.emplace(rate, 8000, 0.92, 64);
  return pipe;
}

std::vector<float> readAll(AnalysisStream& stream, int32_t* blocks = nullptr) {
  std::vector<float> all, block;
  int32_t status;
  while ((status = stream.read(block, nullptr)) == kReadData) {
    EXPECT_FALSE(block.empty());
    all.insert(all.end(), block.begin(), block.end());
    if (blocks) ++*blocks;
  }
  EXPECT_EQ(status, kReadEnd);
  return all;
}

// The resampler fed the whole signal in one go: what a pipe must give, however it is pulled.
std::vector<float> resampledDirectly(const std::vector<float>& signal, int32_t rate) {
  StreamResampler r(rate, 8000, 0.92, 64);
  r.input.push(signal.data(), signal.size());
  SampleQueue out;
  r.produce(out);
  r.finish(out);
  return {out.data(), out.data() + out.size()};
}

TEST(AnalysisStream, OneSecondAt48kGives8000Samples) {
  AnalysisStream stream;
  stream.pipes.push_back(signalPipe({.length = 48000, .blockFrames = 1000}, 48000));
  int32_t blocks = 0;
  EXPECT_EQ(readAll(stream, &blocks).size(), 8000u);
  EXPECT_EQ(stream.delivered, 8000);
  EXPECT_GE(blocks, 1);
  std::vector<float> out{1.0f};
  EXPECT_EQ(stream.read(out, nullptr), kReadEnd);
  EXPECT_TRUE(out.empty());
}

TEST(AnalysisStream, GapsBecomeSilenceOverlapsAreDropped) {
  struct Case {
    int64_t gapAt, gapLength;
    int64_t filled, dropped;
  };
  // The stream is 40000 samples in blocks of 1000; the jump moves the timestamps from gapAt on.
  const Case cases[] = {{0, 1000, 1000, 0},  // first block at 1000: 1000 zeros before it
                        {20000, 3000, 3000, 0},
                        {20000, -300, 0, 300},     // starts 300 before the covered end
                        {20000, -2500, 0, 2500}};  // two whole blocks and half of the third
  for (const Case& c : cases) {
    SignalDecoder::Script script{
        .length = 40000, .channels = 1, .blockFrames = 1000, .gapAt = c.gapAt, .gapLength = c.gapLength};
    AnalysisStream stream;
    stream.pipes.push_back(signalPipe(script, 8000));
    const std::vector<float> out = readAll(stream);
    EXPECT_EQ(stream.gapSamplesFilled(), c.filled) << c.gapLength;
    EXPECT_EQ(stream.overlapSamplesDropped(), c.dropped) << c.gapLength;

    // Independently: the samples as placed on the timeline, silence in the gap, overlap cut.
    std::vector<float> placed;
    for (int64_t p = 0; p < 40000; ++p) {
      const int64_t at = p >= c.gapAt ? p + c.gapLength : p;
      if (at < static_cast<int64_t>(placed.size())) continue;
      placed.resize(static_cast<size_t>(at), 0.0f);
      placed.push_back(test::syntheticSample(0, p));
    }
    EXPECT_EQ(out, resampledDirectly(placed, 8000)) << c.gapLength;
  }
}

// The samples 0 … length − 1 of channel 0, with `gap` zeros before position `gapAt`.
std::vector<float> placedWithGap(int64_t length, int64_t gapAt, int64_t gap) {
  std::vector<float> placed;
  for (int64_t p = 0; p < length; ++p) {
    if (p == gapAt) placed.resize(placed.size() + static_cast<size_t>(gap), 0.0f);
    placed.push_back(test::syntheticSample(0, p));
  }
  return placed;
}

TEST(AnalysisStream, LongGapIsFedInPiecesWithIdenticalOutput) {
  // 2.5 pieces of silence (55 s) between two stretches of signal.
  const int64_t gap = 2 * (1 << 20) + (1 << 19);
  SignalDecoder::Script script{.length = 96000, .channels = 1, .blockFrames = 4096, .gapAt = 48000, .gapLength = gap};
  AnalysisStream stream;
  stream.pipes.push_back(signalPipe(script, 48000));
  EXPECT_EQ(readAll(stream), resampledDirectly(placedWithGap(96000, 48000, gap), 48000));
  EXPECT_EQ(stream.gapSamplesFilled(), gap);
}

// Reads to the end or the first failure, silence as counts: the samples, the silence and the status.
struct Counted {
  std::vector<float> samples;
  int64_t silence = 0;
  size_t silenceAt = 0;  // samples before the first run of silence
  int32_t status = kReadData;
};
Counted readCounted(AnalysisStream& stream, const CancellationToken* token = nullptr) {
  Counted c;
  std::vector<float> block;
  int64_t silence = 0;
  while ((c.status = stream.read(block, silence, token)) == kReadData) {
    EXPECT_TRUE(block.empty() != (silence == 0));
    if (silence > 0 && c.silence == 0) c.silenceAt = c.samples.size();
    c.samples.insert(c.samples.end(), block.begin(), block.end());
    c.silence += silence;
  }
  return c;
}

// Almost a day of silence between two seconds of sound: it comes as one count, without its
// samples ever being made or stored, and the sound around it as it would without the count.
TEST(AnalysisStream, LongGapComesAsACountWithoutItsSamples) {
  const int64_t gap = 23LL * 3600 * 48000;
  SignalDecoder::Script script{.length = 96000, .channels = 2, .blockFrames = 4096, .gapAt = 48000, .gapLength = gap};
  AnalysisStream stream;
  stream.pipes.push_back(signalPipe(script, 48000));
  Counted c;
  const std::optional<int64_t> peak = test::peakHeapOf([&] { c = readCounted(stream); });
  EXPECT_EQ(c.status, kReadEnd);
  EXPECT_EQ(stream.gapSamplesFilled(), gap);
  EXPECT_EQ(static_cast<int64_t>(c.samples.size()) + c.silence, (96000 + gap) / 6);
  EXPECT_LT(static_cast<int64_t>(c.samples.size()), 2 * 8000 + 1000);
  if (peak) EXPECT_LT(*peak, 4 << 20);

  // The same sound as a short gap gives, bit for bit, on either side of the silence.
  SignalDecoder::Script shortScript = script;
  shortScript.gapLength = 48000;
  AnalysisStream plain;
  plain.pipes.push_back(signalPipe(shortScript, 48000));
  const std::vector<float> expected = readAll(plain);
  const size_t head = c.silenceAt, tail = c.samples.size() - head;
  EXPECT_GT(head, 8000u);
  ASSERT_LT(head + tail, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + head, c.samples.begin()));
  EXPECT_TRUE(std::equal(expected.end() - static_cast<std::ptrdiff_t>(tail), expected.end(),
                         c.samples.end() - static_cast<std::ptrdiff_t>(tail)));

  CancellationToken token;
  token.cancelled = true;
  AnalysisStream cancelled;
  cancelled.pipes.push_back(signalPipe(script, 48000));
  EXPECT_EQ(readCounted(cancelled, &token).status, kReadCancelled);
}

// Every gap is silence on the time stamps' line, the line that segment reads and exports use,
// as long as the file's gaps together stay within a day; a file that asks for more is refused.
TEST(AnalysisStream, GapsAreFilledUpToADayInAllThenTheFileIsRefused) {
  struct Case {
    int64_t length, gapAt, gapLength, stated;
    bool filled;
  };
  const int64_t second = 8000;
  const Case cases[] = {
      {2 * second, second, 62 * second, -1, true},                // a minute more than the audio
      {70 * second, 65 * second, 30 * second, 5 * second, true},  // past the stated end
      {2 * second, second, 90 * second, 20 * second, true},
      {2 * second, second, 24 * 3600 * second + 1, 2 * second, false},  // one sample more than a day
  };
  for (const Case& c : cases) {
    SignalDecoder::Script script{
        .length = c.length, .channels = 1, .blockFrames = 4096, .gapAt = c.gapAt, .gapLength = c.gapLength};
    AudioStreamDesc desc = SignalDecoder::describe(script, 8000);
    desc.length = c.stated;
    AnalysisStream stream;
    stream.pipes.push_back(std::make_unique<AnalysisStream::Pipe>());
    AnalysisStream::Pipe& pipe = *stream.pipes[0];
    ASSERT_TRUE(pipe.reader.adopt(std::make_unique<SignalDecoder>(script), desc));
    pipe.gains = {{0, 1.0f}};
    pipe.resampler.emplace(8000, 8000, 0.92, 64);
    if (c.filled) {
      EXPECT_EQ(readAll(stream), resampledDirectly(placedWithGap(c.length, c.gapAt, c.gapLength), 8000)) << c.gapLength;
      EXPECT_EQ(stream.gapSamplesFilled(), c.gapLength) << c.gapLength;
    } else {
      EXPECT_EQ(readCounted(stream).status, kReadError) << c.gapLength;
      EXPECT_EQ(stream.error, kGapsTooLongText);
      EXPECT_EQ(stream.gapSamplesFilled(), 0);
    }
  }

  // Two gaps of 13 hours: each within a day, not both.
  std::vector<detail::DecodedBlock> blocks(3);
  for (size_t k = 0; k < blocks.size(); ++k) {
    blocks[k].start = static_cast<int64_t>(k) * (13 * 3600 * second + 1024);
    blocks[k].frames = 1024;
    blocks[k].planes.assign(1, std::vector<float>(1024, 0.5f));
  }
  AudioStreamDesc desc;
  desc.sampleRate = 8000;
  desc.channels = 1;
  AnalysisStream stream;
  stream.pipes.push_back(std::make_unique<AnalysisStream::Pipe>());
  ASSERT_TRUE(stream.pipes[0]->reader.adopt(std::make_unique<test::ScriptedDecoder>(std::move(blocks)), desc));
  stream.pipes[0]->gains = {{0, 1.0f}};
  stream.pipes[0]->resampler.emplace(8000, 8000, 0.92, 64);
  const Counted c = readCounted(stream);
  EXPECT_EQ(c.status, kReadError);
  EXPECT_EQ(stream.error, kGapsTooLongText);
  EXPECT_EQ(stream.gapSamplesFilled(), 13 * 3600 * second);
}

TEST(AnalysisStream, StreamsOfDifferentLengthsEndTogether) {
  AnalysisStream stream;
  stream.pipes.push_back(signalPipe({.length = 16000, .channels = 1, .blockFrames = 700}, 8000));
  stream.pipes.push_back(signalPipe({.length = 30000, .channels = 1, .blockFrames = 900}, 8000));
  const std::vector<float> out = readAll(stream);
  std::vector<float> a(16000), b(30000);
  for (int64_t p = 0; p < 30000; ++p) {
    if (p < 16000) a[p] = test::syntheticSample(0, p);
    b[p] = test::syntheticSample(0, p);
  }
  std::vector<float> expected = resampledDirectly(b, 8000);
  const std::vector<float> shorter = resampledDirectly(a, 8000);
  for (size_t i = 0; i < shorter.size(); ++i) expected[i] = shorter[i] + expected[i];
  EXPECT_EQ(out, expected);
}

TEST(AnalysisStream, DecoderErrorsAndNoPipes) {
  AnalysisStream empty;
  std::vector<float> out;
  EXPECT_EQ(empty.read(out, nullptr), kReadError);
  EXPECT_EQ(empty.source().index, -1);

  AnalysisStream stream;
  stream.pipes.push_back(signalPipe({.length = 96000, .failAt = 50000, .failText = "damaged packet"}, 48000));
  int32_t status;
  while ((status = stream.read(out, nullptr)) == kReadData) {}
  EXPECT_EQ(status, kReadError);
  EXPECT_EQ(stream.error, "damaged packet");
  EXPECT_EQ(stream.totalChannels(), 2);
}

TEST(AnalysisStream, OpenRefusals) {
  AnalysisStream stream;
  AnalysisOptions options;
  options.mode = ChannelMode::sources;
  options.sources = {{0, 0, 0.0f}, {0, 1, 0.0f}};
  EXPECT_FALSE(stream.open("/nonexistent.wav", options));
  EXPECT_EQ(stream.error, "no channel sources");
  options.sampleRate = 0;
  EXPECT_FALSE(stream.open("/nonexistent.wav", options));
  EXPECT_TRUE(stream.pipes.empty());
}

}  // namespace
}  // namespace qvl::audio

namespace qvl::audio {
namespace {

TEST(AnalysisStreamFile, SineKeepsItsLevelAndCount) {
  // 144005 samples of a half-scale 1 kHz tone: ceil(144005 / 6) samples at 8 kHz, the tone's
  // level (10·log10(0.125)) within 0.1 dB away from the edges.
  AnalysisStream stream;
  ASSERT_TRUE(stream.open(test::fixture("audio_sine_1k_48k.wav"), AnalysisOptions{})) << stream.error;
  EXPECT_EQ(stream.source().sampleRate, 48000);
  EXPECT_EQ(stream.totalChannels(), 1);
  EXPECT_EQ(stream.options.mode, ChannelMode::sources);
  const std::vector<float> all = readAll(stream);
  ASSERT_EQ(all.size(), 24001u);
  double power = 0.0;
  for (size_t i = 1000; i < 23000; ++i) power += static_cast<double>(all[i]) * all[i];
  EXPECT_NEAR(10.0 * std::log10(power / 22000.0), 10.0 * std::log10(0.125), 0.1);
  EXPECT_EQ(stream.gapSamplesFilled(), 0);
  EXPECT_EQ(stream.decodeErrors(), 0);
}

TEST(AnalysisStreamFile, GainsByMode) {
  const auto path = test::fixture("audio_two_tones.wav");
  struct Case {
    AnalysisOptions options;
    std::vector<std::pair<int32_t, float>> gains;
  };
  const Case cases[] = {
      {{8000, ChannelMode::oneChannel, 5, {}}, {{1, 1.0f}}},
      {{8000, ChannelMode::oneChannel, -3, {}}, {{0, 1.0f}}},
      {{8000, ChannelMode::mix, 0, {}}, {{0, 0.5f}, {1, 0.5f}}},
      {{8000, ChannelMode::sources, 0, {{0, 0, 1.0f}, {0, 1, -1.0f}}}, {{0, 0.5f}, {1, -0.5f}}},
  };
  for (const Case& c : cases) {
    AnalysisStream stream;
    ASSERT_TRUE(stream.open(path, c.options)) << stream.error;
    ASSERT_EQ(stream.pipes.size(), 1u);
    EXPECT_EQ(stream.pipes[0]->gains, c.gains);
    EXPECT_EQ(stream.pipes[0]->resampler->half, 209);
  }
  AnalysisStream resolved;
  ASSERT_TRUE(resolved.open(test::fixture("audio_silent_right.wav"), AnalysisOptions{}));
  EXPECT_EQ(describeChannels(resolved.options), "s0c0");
}

TEST(AnalysisStreamFile, UnreadableFile) {
  AnalysisStream stream;
  EXPECT_FALSE(stream.open("/nonexistent/file.wav", AnalysisOptions{}));
  EXPECT_FALSE(stream.error.empty());
  AnalysisOptions mix;
  mix.mode = ChannelMode::mix;
  EXPECT_FALSE(stream.open("/nonexistent/file.wav", mix));
  EXPECT_TRUE(stream.pipes.empty());
}

// Sound that starts 90 s into the file, pauses for 90 s, or jumps by two minutes twice in a row
// (a jump that the next block does not follow on from) is analysed where the segment reader
// reads it: the analysis equals the resampled timeline the reader gives, silence included.
TEST(AnalysisStreamFile, LateOrPausedSoundIsAnalysedWhereItIsRead) {
  for (const char* name : {"audio_starts_late.mkv", "audio_pauses.mkv", "audio_starts_late.mp4", "audio_pauses.mp4",
                           "audio_jumps_twice.webm"}) {
    AnalysisStream stream;
    ASSERT_TRUE(stream.open(test::fixture(name), AnalysisOptions{})) << name << ": " << stream.error;
    const int64_t rate = stream.source().sampleRate;
    const std::vector<float> analysed = readAll(stream);
    EXPECT_GT(stream.gapSamplesFilled(), 89 * rate) << name;

    // The reader's timeline up to where the stream's sound ends, read in one segment.
    const int64_t end = stream.pipes[0]->nextPos;
    EXPECT_GT(end, 99 * rate) << name;
    MixedSegmentReader segments;
    ASSERT_TRUE(segments.open(test::fixture(name), stream.options)) << name << ": " << segments.error;
    std::vector<float> timeline;
    ASSERT_EQ(segments.readMixed(0, end, timeline, nullptr), kReadData) << name;
    const std::vector<float> expected = resampledDirectly(timeline, static_cast<int32_t>(rate));
    ASSERT_EQ(analysed.size(), expected.size()) << name;
    // From 0.125 s on: an AAC decoder reset by the seek to 0 starts its output a few hundred
    // samples later than the one read from the file's start.
    EXPECT_TRUE(std::equal(analysed.begin() + 1000, analysed.end(), expected.begin() + 1000)) << name;
  }
}

// An MP4 whose sound track's time scale says 1 Hz stamps its frames 1024 s apart: its sound is
// analysed where those stamps put it, the many hours between costing no more than their count.
TEST(AnalysisStreamFile, OneHertzTrackTimeScaleCostsItsRealAudio) {
  const std::string raw = test::fileBytes(test::fixture("codec_aac.mp4"));
  std::vector<uint8_t> bytes(raw.begin(), raw.end());
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const size_t mdhd = text.find("mdhd");
  ASSERT_NE(mdhd, std::string_view::npos);
  ASSERT_EQ(bytes[mdhd + 4], 0);  // version 0: timescale after two 32-bit times
  const uint8_t one[4] = {0, 0, 0, 1};
  std::copy(one, one + 4, bytes.begin() + static_cast<std::ptrdiff_t>(mdhd + 16));
  test::TempDir dir;
  const auto damaged = dir.path() / "one_hertz.mp4";
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  AnalysisStream plain;
  ASSERT_TRUE(plain.open(test::fixture("codec_aac.mp4"), AnalysisOptions{})) << plain.error;
  readAll(plain);
  AnalysisStream stream;
  ASSERT_TRUE(stream.open(damaged, AnalysisOptions{})) << stream.error;
  EXPECT_GT(stream.source().length, 3600LL * 48000);
  const Counted c = readCounted(stream);
  EXPECT_EQ(c.status, kReadEnd);
  EXPECT_GT(stream.gapSamplesFilled(), 3600LL * 48000);
  EXPECT_LE(static_cast<int64_t>(c.samples.size()), 2 * plain.delivered);
  EXPECT_EQ(stream.delivered, static_cast<int64_t>(c.samples.size()) + c.silence);
}

// Ten jumps of 23 h 59 min in 8 s of Opus (13 KB): the first is silence, the second would take
// the file's gaps past a day, and the file is refused there, at the cost of one day's count.
TEST(AnalysisStreamFile, DayLongJumpsAreRefusedAfterADay) {
  AnalysisStream stream;
  ASSERT_TRUE(stream.open(test::fixture("audio_day_jumps.webm"), AnalysisOptions{})) << stream.error;
  const int64_t bound = (24 * 3600 + 9) * 8000;
  std::vector<float> block;
  int32_t status;
  while ((status = stream.read(block, nullptr)) == kReadData && stream.delivered <= bound) {}
  EXPECT_EQ(status, kReadError);
  EXPECT_EQ(stream.error, "Time stamps leave more than 24 hours of gaps");
  EXPECT_LE(stream.delivered, bound);
}

}  // namespace
}  // namespace qvl::audio
