#include "fp/extract_features.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "fp/feature_cache.h"
#include "support/test_paths.h"
#include "support/wave_builder.h"

namespace qvl::fp {
namespace {

// A 16-bit PCM WAVE file whose left channel is noise and whose other channels are silent,
// written in pieces so that long files cost no memory.
void writeNoiseWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint64_t frames) {
  const uint64_t dataBytes = frames * channels * 2;
  std::ofstream out(path, std::ios::binary);
  const auto header = test::pcmWave(channels, rate, 16, {}).bytes;  // data chunk of size 0 last
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  out.seekp(4);
  const uint32_t riff = static_cast<uint32_t>(header.size() - 8 + dataBytes);
  out.write(reinterpret_cast<const char*>(&riff), 4);
  out.seekp(static_cast<std::streamoff>(header.size() - 4));
  const uint32_t data = static_cast<uint32_t>(dataBytes);
  out.write(reinterpret_cast<const char*>(&data), 4);
  out.seekp(0, std::ios::end);

  uint32_t seed = 12345;
  std::vector<int16_t> piece;
  for (uint64_t done = 0; done < frames;) {
    const uint64_t n = std::min<uint64_t>(65536, frames - done);
    piece.assign(n * channels, 0);
    for (uint64_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      piece[i * channels] = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768) / 4;
    }
    out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size() * 2));
    done += n;
  }
}

size_t filesIn(const std::filesystem::path& dir) {
  return std::filesystem::exists(dir) ? std::distance(std::filesystem::directory_iterator(dir), {}) : 0;
}

TEST(ExtractFeatures, TenMinutesOfStereoWithASilentRightChannelThenFromTheCache) {
  test::TempDir dir;
  const auto wav = dir.path() / "take.wav";
  writeNoiseWave(wav, 48000, 2, 10 * 60 * 48000);
  const auto cache = dir.path() / "cache";

  std::vector<double> calls;
  const ExtractResult r = extractFeatures(wav, audio::AnalysisOptions{}, FeatureParams{}, cache, nullptr,
                                          [&](double f) { calls.push_back(f); });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.cached);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.channels.mode, audio::ChannelMode::sources);
  ASSERT_EQ(r.channels.sources.size(), 1u);
  EXPECT_EQ(r.channels.sources[0].channel, 0);
  EXPECT_FALSE(r.channelsText.empty());
  EXPECT_EQ(r.features.sourceRate, 48000);
  EXPECT_EQ(r.features.sourceChannels, 2);
  EXPECT_NEAR(static_cast<double>(r.features.samples), 10 * 60 * 8000.0, 64);
  // A frame every 256 samples while more than 256 samples remain in the 512-sample window.
  EXPECT_EQ(r.features.fingerprints.size(), static_cast<size_t>((r.features.samples - 256 + 255) / 256));

  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.back(), 1.0);
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_LE(calls[i], 0.99);
    if (i > 0) EXPECT_GE(calls[i] - calls[i - 1], 0.01) << i;
  }
  EXPECT_GE(calls[calls.size() - 2], 0.95);
  EXPECT_EQ(filesIn(cache), 1u);

  std::vector<double> again;
  const ExtractResult hit = extractFeatures(wav, audio::AnalysisOptions{}, FeatureParams{}, cache, nullptr,
                                            [&](double f) { again.push_back(f); });
  ASSERT_TRUE(hit.ok);
  EXPECT_TRUE(hit.cached);
  EXPECT_EQ(again, (std::vector<double>{1.0}));
  EXPECT_TRUE(hit.features == r.features);

  const std::string key = cacheKey(wav, r.channels, r.features.params);
  EXPECT_EQ(cache / (key + ".qvfp"), std::filesystem::directory_iterator(cache)->path());
  std::filesystem::last_write_time(wav, std::filesystem::last_write_time(wav) + std::chrono::seconds(2));
  EXPECT_NE(cacheKey(wav, r.channels, r.features.params), key);
}

TEST(ExtractFeatures, TooShortForOneFrameIsNoAudioAndNotCached) {
  test::TempDir dir;
  const auto wav = dir.path() / "short.wav";
  writeNoiseWave(wav, 8000, 1, 256);
  const auto cache = dir.path() / "cache";
  std::vector<double> calls;
  const ExtractResult r = extractFeatures(wav, audio::AnalysisOptions{}, FeatureParams{}, cache, nullptr,
                                          [&](double f) { calls.push_back(f); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No audio decoded");
  EXPECT_EQ(r.features.samples, 256);
  EXPECT_EQ(filesIn(cache), 0u);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), 1.0);
}

TEST(ExtractFeatures, CancelledFromTheProgressCallback) {
  test::TempDir dir;
  const auto wav = dir.path() / "take.wav";
  writeNoiseWave(wav, 8000, 1, 60 * 8000);
  CancellationToken token;
  std::vector<double> calls;
  const ExtractResult r =
      extractFeatures(wav, audio::AnalysisOptions{}, FeatureParams{}, dir.path() / "cache", &token, [&](double f) {
        calls.push_back(f);
        token.cancelled = true;
      });
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.error, "Cancelled");
  EXPECT_EQ(calls.size(), 1u);  // no final report after a cancellation
  EXPECT_LT(calls.front(), 1.0);
  EXPECT_EQ(filesIn(dir.path() / "cache"), 0u);
}

TEST(ExtractFeatures, FailuresOfTheSourceComeBackAsErrors) {
  test::TempDir dir;
  const ExtractResult missing =
      extractFeatures(dir.path() / "absent.wav", audio::AnalysisOptions{}, FeatureParams{}, dir.path(), nullptr, {});
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());

  const auto text = dir.path() / "notes.wav";
  test::ByteWriter{}.str("these are not samples").writeTo(text);
  const ExtractResult notAudio = extractFeatures(text, audio::AnalysisOptions{}, FeatureParams{}, {}, nullptr, {});
  EXPECT_FALSE(notAudio.ok);
  EXPECT_FALSE(notAudio.error.empty());
}

}  // namespace
}  // namespace qvl::fp
