#include "audio/mixed_segment_reader.h"

#include <gtest/gtest.h>

#include "support/scripted_decoder.h"
#include "support/test_paths.h"

namespace qvl::audio {
namespace {

AnalysisOptions sources(std::vector<ChannelSource> list) {
  AnalysisOptions o;
  o.mode = ChannelMode::sources;
  o.sources = std::move(list);
  return o;
}

TEST(MixedSegmentReader, DifferenceMixOfAStereoFile) {
  const auto path = test::fixture("audio_two_tones.wav");
  MixedSegmentReader mixed;
  ASSERT_TRUE(mixed.open(path, sources({{0, 0, 1.0f}, {0, 1, -1.0f}}))) << mixed.error;
  EXPECT_EQ(mixed.sampleRate, 48000);
  EXPECT_EQ(mixed.startOffset, 0);
  AudioReader plain;
  ASSERT_TRUE(plain.open(path));
  // Inside, across the start and across the end (the file has 192000 samples).
  for (const auto& [start, length] : {std::pair<int64_t, int64_t>{50000, 9600}, {-500, 2000}, {191000, 3000}}) {
    std::vector<float> out;
    ASSERT_EQ(mixed.readMixed(start, length, out, nullptr), kReadData);
    std::vector<std::vector<float>> planes;
    ASSERT_EQ(plain.readSegment(start, length, planes, nullptr), kReadData);
    ASSERT_EQ(out.size(), static_cast<size_t>(length));
    for (int64_t i = 0; i < length; ++i) {
      const int64_t p = start + i;
      if (p < 0 || p >= 192000) {
        ASSERT_EQ(out[i], 0.0f) << p;
      } else {
        ASSERT_EQ(out[i], 0.5f * planes[0][i] - 0.5f * planes[1][i]) << p;
      }
    }
  }
}

TEST(MixedSegmentReader, OpenFailures) {
  MixedSegmentReader mixed;
  EXPECT_FALSE(mixed.open(test::fixture("audio_two_tones.wav"), AnalysisOptions{}));
  EXPECT_EQ(mixed.error, "MixedSegmentReader needs resolved channel options");
  EXPECT_FALSE(mixed.open(test::fixture("audio_two_tones.wav"), sources({})));
  EXPECT_EQ(mixed.error, "no channel sources");
  EXPECT_FALSE(mixed.open("/nonexistent/file.wav", sources({{0, 0, 1.0f}})));
  EXPECT_FALSE(mixed.error.empty());
  EXPECT_TRUE(mixed.parts.empty());

  const auto twoRates = test::fixture("audio_second_stream_44k.mkv");
  // The engine reads Matroska itself: a build that lists fewer streams is broken, not partial.
  std::string err;
  ASSERT_EQ(AudioReader::listAudioStreams(twoRates, &err).size(), 2u) << err;
  EXPECT_FALSE(mixed.open(twoRates, sources({{0, 0, 1.0f}, {1, 0, 1.0f}})));
  EXPECT_EQ(mixed.error, "streams with different sample rates");
}

TEST(MixedSegmentReader, EmptyReads) {
  MixedSegmentReader none;
  std::vector<float> out{1.0f};
  EXPECT_EQ(none.readMixed(0, 4, out, nullptr), kReadData);
  EXPECT_EQ(out, std::vector<float>(4, 0.0f));
  MixedSegmentReader mixed;
  AnalysisOptions all;
  all.mode = ChannelMode::mix;
  ASSERT_TRUE(mixed.open(test::fixture("audio_two_tones.wav"), all));
  ASSERT_EQ(mixed.parts.size(), 1u);
  EXPECT_EQ(mixed.parts[0].gains, (std::vector<std::pair<int32_t, float>>{{0, 0.5f}, {1, 0.5f}}));
  for (const int64_t length : {0, -5}) {
    EXPECT_EQ(mixed.readMixed(100, length, out, nullptr), kReadData);
    EXPECT_TRUE(out.empty());
  }
}

TEST(MixedSegmentReader, ForwardsErrorsAndCancellation) {
  MixedSegmentReader mixed;
  MixedSegmentReader::Part part;
  test::SignalDecoder::Script script{.length = 100000, .failAt = 0, .failText = "damaged"};
  ASSERT_TRUE(
      part.reader.adopt(std::make_unique<test::SignalDecoder>(script), test::SignalDecoder::describe(script, 48000)));
  part.gains = {{0, 1.0f}};
  mixed.parts.push_back(std::move(part));
  std::vector<float> out;
  EXPECT_EQ(mixed.readMixed(0, 10, out, nullptr), kReadError);
  EXPECT_EQ(mixed.error, "damaged");
  CancellationToken token;
  token.cancelled = true;
  mixed.error.clear();
  EXPECT_EQ(mixed.readMixed(0, 10, out, &token), kReadCancelled);
  EXPECT_TRUE(mixed.error.empty());
}

}  // namespace
}  // namespace qvl::audio
