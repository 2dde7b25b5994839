#include "audio/channel_resolution.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "audio/audio_reader.h"
#include "support/peak_heap.h"
#include "support/test_paths.h"
#include "support/wave_builder.h"

namespace qvl::audio {
namespace {

// The fixtures hold 4 s of a half-scale 440 Hz tone (power 0.5² / 2), measured in one 6 s window
// whose zero padding past the end counts: 10·log10(0.125 × 4 / 6).
const double kToneDb = 10.0 * std::log10(0.125 * 4.0 / 6.0);

TEST(ResolveChannels, DescriptionsOfSoxMadeFiles) {
  struct Case {
    const char* file;
    const char* description;
    ChannelMode mode;
  };
  const Case cases[] = {
      {"audio_silent_right.wav", "s0c0; excluded: s0c1 (silent)", ChannelMode::sources},
      {"audio_inverted_right.wav", "s0c0-s0c1", ChannelMode::sources},
      {"audio_right_40db_down.wav", "s0c0; excluded: s0c1 (40 dB below the loudest channel)", ChannelMode::sources},
      {"audio_all_silent.wav", "mix (all channels silent)", ChannelMode::mix},
      {"audio_two_tones.wav", "s0c0+s0c1", ChannelMode::sources},
  };
  for (const Case& c : cases) {
    const ChannelSelectionResult r = resolveChannels(test::fixture(c.file), AnalysisOptions{}, 30.0);
    ASSERT_TRUE(r.ok) << c.file << ": " << r.error;
    EXPECT_EQ(r.description, c.description) << c.file;
    EXPECT_EQ(r.options.mode, c.mode) << c.file;
    ASSERT_EQ(r.stats.size(), 2u) << c.file;
    EXPECT_EQ(r.options.sampleRate, 8000);
  }
}

TEST(ResolveChannels, MeasuresLevelAndPolarity) {
  const ChannelSelectionResult inverted = resolveChannels(test::fixture("audio_inverted_right.wav"), {}, 30.0);
  ASSERT_TRUE(inverted.ok);
  ASSERT_EQ(inverted.stats.size(), 2u);
  EXPECT_NEAR(inverted.stats[0].levelDb, kToneDb, 0.01);
  EXPECT_NEAR(inverted.stats[1].levelDb, kToneDb, 0.01);
  EXPECT_NEAR(inverted.stats[1].correlation, -1.0, 1e-6);
  EXPECT_TRUE(inverted.stats[1].inverted);
  EXPECT_FALSE(inverted.stats[0].inverted);  // the loudest channel never is
  ASSERT_EQ(inverted.options.sources.size(), 2u);
  EXPECT_EQ(inverted.options.sources[1].gain, -1.0f);

  const ChannelSelectionResult quiet = resolveChannels(test::fixture("audio_right_40db_down.wav"), {}, 30.0);
  ASSERT_TRUE(quiet.ok);
  EXPECT_NEAR(quiet.stats[0].levelDb - quiet.stats[1].levelDb, 40.0, 0.01);
  EXPECT_FALSE(quiet.stats[1].used);

  const ChannelSelectionResult silent = resolveChannels(test::fixture("audio_all_silent.wav"), {}, 30.0);
  EXPECT_EQ(silent.stats[0].levelDb, -200.0);
}

TEST(ResolveChannels, OtherRateStreamIsExcludedEvenWhenLouder) {
  const auto path = test::fixture("audio_second_stream_44k.mkv");
  // The engine reads Matroska itself: a build that lists fewer streams is broken, not partial.
  std::string err;
  ASSERT_EQ(AudioReader::listAudioStreams(path, &err).size(), 2u) << err;
  const ChannelSelectionResult r = resolveChannels(path, {}, 30.0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.description, "s0c0+s0c1; excluded: s1c0 (sample rate 44100 differs from 48000)");
}

TEST(ResolveChannels, SixWindowLengthsOrLessGetOneWindowAtTheStart) {
  // 0.5 s gives windows of W = 4800 samples at 48 kHz. The right channel is silent for the first
  // W samples only: one window at 0 sees it silent, five windows spread over the file do not.
  test::TempDir dir;
  for (const auto& [length, description] :
       {std::pair<int64_t, std::string>{6 * 4800, "s0c0; excluded: s0c1 (silent)"}, {6 * 4800 + 1, "s0c0+s0c1"}}) {
    std::vector<uint8_t> pcm;
    for (int64_t i = 0; i < length; ++i) {
      const int16_t left = static_cast<int16_t>(8000 * std::sin(i * 0.0576));
      const int16_t right = i < 4800 ? 0 : left;
      for (const int16_t v : {left, right}) {
        pcm.push_back(static_cast<uint8_t>(v));
        pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
      }
    }
    const auto path = dir.path() / ("w" + std::to_string(length) + ".wav");
    test::pcmWave(2, 48000, 16, pcm).writeTo(path);
    const ChannelSelectionResult r = resolveChannels(path, {}, 0.5);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.description, description) << length;
  }
}

// Five channels read in two pieces per window, summed two by two with one left over: every
// channel's level is the plain sum of its own samples in order, to the last bit, and every
// correlation with the loudest is that of its own samples.
TEST(ResolveChannels, LevelsAndCorrelationsAreThoseOfEachChannelsOwnSamples) {
  test::TempDir dir;
  constexpr int kChannels = 5, kRate = 48000, kLength = 5 * kRate, kWindow = 6 * kRate;
  std::vector<uint8_t> pcm;
  uint32_t state = 11;
  const auto noise = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 20) - 2048;
  };
  for (int i = 0; i < kLength; ++i) {
    const int a = 4 * noise(), b = 3 * noise();
    for (const int v : {a, -a, a / 2 + noise(), b, a + 700}) {
      pcm.push_back(static_cast<uint8_t>(v));
      pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  }
  const auto path = dir.path() / "five.wav";
  test::pcmWave(kChannels, kRate, 16, pcm).writeTo(path);
  const ChannelSelectionResult r = resolveChannels(path, {}, 30.0);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.stats.size(), static_cast<size_t>(kChannels));

  AudioReader reader;
  ASSERT_TRUE(reader.open(path));
  std::vector<std::vector<float>> planes;
  ASSERT_EQ(reader.readSegment(0, kWindow, planes, nullptr), kReadData);
  size_t loudest = 0;
  for (size_t c = 0; c < planes.size(); ++c)
    if (r.stats[c].levelDb > r.stats[loudest].levelDb) loudest = c;
  const auto meanOf = [&](size_t c) {
    double sum = 0.0;
    for (const float x : planes[c]) sum += x;
    return sum / kWindow;
  };
  for (size_t c = 0; c < planes.size(); ++c) {
    double sum = 0.0, sumSq = 0.0;
    for (const float x : planes[c]) {
      sumSq += static_cast<double>(x) * x;
      sum += x;
    }
    const double mean = sum / kWindow;
    EXPECT_EQ(r.stats[c].levelDb, 10.0 * std::log10(sumSq / kWindow - mean * mean)) << "channel " << c;
    const double ma = meanOf(loudest), mb = mean;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < planes[c].size(); ++i) {
      const double x = planes[loudest][i] - ma, y = planes[c][i] - mb;
      ab += x * y, aa += x * x, bb += y * y;
    }
    EXPECT_NEAR(r.stats[c].correlation, ab / std::sqrt(aa * bb), 1e-9) << "channel " << c;
  }
  EXPECT_TRUE(r.stats[1].inverted);
}

// A quarter of a second of noise in every channel (read in one window of six seconds), each
// channel as loud as the others and uncorrelated with them.
std::filesystem::path noiseWaveIn(const test::TempDir& dir, uint16_t channels, uint32_t rate) {
  std::vector<uint8_t> pcm(static_cast<size_t>(channels) * rate / 4 * 2);
  uint32_t state = 7;
  for (size_t i = 0; i < pcm.size(); i += 2) {
    state = state * 1664525u + 1013904223u;
    pcm[i + 1] = static_cast<uint8_t>((state >> 24) / 4);
  }
  const auto path = dir.path() / (std::to_string(channels) + ".wav");
  test::pcmWave(channels, rate, 16, pcm).writeTo(path);
  return path;
}

// Channels and streams a file declares cost no memory of their own: only the first 64 channels
// are measured, a window is read in pieces, and only the loudest channel's samples are kept.
TEST(ResolveChannels, MemoryDoesNotGrowWithTheChannelsAndStreamsDeclared) {
  test::TempDir dir;
  const auto noiseWave = [&](uint16_t channels, uint32_t rate) { return noiseWaveIn(dir, channels, rate); };
  struct Case {
    std::filesystem::path path;
    size_t channels;
  };
  const Case cases[] = {{noiseWave(2, 48000), 2},
                        {noiseWave(87, 48000), 87},
                        {noiseWave(1024, 4000), 1024},
                        {test::fixture("audio_100_tracks.mkv"), 200}};
  for (const Case& c : cases) {
    ChannelSelectionResult r;
    const std::optional<int64_t> peak = test::peakHeapOf([&] { r = resolveChannels(c.path, {}, 30.0); });
    ASSERT_TRUE(r.ok) << c.path << ": " << r.error;
    ASSERT_EQ(r.stats.size(), c.channels);
    EXPECT_EQ(r.options.sources.size(), std::min<size_t>(c.channels, 64)) << c.path;
    if (c.channels > 64) EXPECT_EQ(r.stats[64].reason, "not measured: more than 64 channels");
    // Keeping every channel's window took from 38 MB (the tracks) to 200 MB (87 channels).
    if (peak) EXPECT_LT(*peak, 32 << 20) << c.path;  // measured under a sanitizer only
  }
}

// A silent file of more channels than are measured mixes the measured ones: mixing all of them
// decoded a thousand channels that the choice never looked at.
TEST(ResolveChannels, ASilentFileMixesOnlyTheChannelsMeasured) {
  test::TempDir dir;
  struct Case {
    uint16_t channels;
    ChannelMode mode;
    size_t sources;
  };
  for (const Case& c : {Case{2, ChannelMode::mix, 0}, Case{64, ChannelMode::mix, 0}, Case{65, ChannelMode::sources, 64},
                        Case{1024, ChannelMode::sources, 64}}) {
    const auto path = dir.path() / (std::to_string(c.channels) + ".wav");
    test::pcmWave(c.channels, 4000, 16, std::vector<uint8_t>(size_t{c.channels} * 2 * 400, 0)).writeTo(path);
    const ChannelSelectionResult r = resolveChannels(path, {}, 30.0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.description, "mix (all channels silent)") << c.channels;
    EXPECT_EQ(r.options.mode, c.mode) << c.channels;
    ASSERT_EQ(r.options.sources.size(), c.sources) << c.channels;
    for (size_t k = 0; k < c.sources; ++k) {
      EXPECT_EQ(r.options.sources[k].stream, 0);
      EXPECT_EQ(r.options.sources[k].channel, static_cast<int32_t>(k));
      EXPECT_EQ(r.options.sources[k].gain, 1.0f);
    }
  }
}

// A description names a handful of channels in each of its lists and counts the rest: a file of
// 1,024 channels gave a line of about 40 KB.
TEST(ResolveChannels, DescriptionNamesEightChannelsAndCountsTheRest) {
  test::TempDir dir;
  const std::string eight = "s0c0+s0c1+s0c2+s0c3+s0c4+s0c5+s0c6+s0c7";
  std::string notMeasured;
  for (int c = 64; c < 72; ++c)
    notMeasured += (c > 64 ? ", s0c" : "s0c") + std::to_string(c) + " (not measured: more than 64 channels)";
  struct Case {
    uint16_t channels;
    uint32_t rate;
    std::string description;
  };
  const Case cases[] = {{8, 8000, eight},
                        {9, 8000, eight + " and 1 more"},
                        {1024, 4000, eight + " and 56 more; excluded: " + notMeasured + " and 952 more"}};
  for (const Case& c : cases) {
    const ChannelSelectionResult r = resolveChannels(noiseWaveIn(dir, c.channels, c.rate), {}, 30.0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.description, c.description) << c.channels;
  }

  AnalysisOptions chosen;
  chosen.mode = ChannelMode::sources;
  for (int32_t c = 0; c < 10; ++c) chosen.sources.push_back({0, c, c == 9 ? -1.0f : 1.0f});
  EXPECT_EQ(resolveChannels("/nonexistent/file.wav", chosen, 30.0).description, eight + " and 2 more");
  EXPECT_EQ(describeChannels(chosen), eight + "+s0c8-s0c9");  // the cache key still names them all
}

TEST(ResolveChannels, OtherModesPassThrough) {
  AnalysisOptions one;
  one.mode = ChannelMode::oneChannel;
  one.channel = 1;
  const ChannelSelectionResult r = resolveChannels("/nonexistent/file.wav", one, 30.0);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.description, "ch1");
  EXPECT_TRUE(r.stats.empty());
  EXPECT_EQ(r.options.mode, ChannelMode::oneChannel);
}

// The silent level itself is not audible; a failed resolution finds nothing audible whatever its
// records say.
TEST(AudibleChannels, StrictlyAboveTheSilentLevel) {
  ChannelSelectionResult measured;
  measured.ok = true;
  const double levels[] = {-3.0, -70.0, -69.99, -200.0, -75.0};
  for (int32_t c = 0; c < 5; ++c) {
    ChannelStats& record = measured.stats.emplace_back();
    record.stream = c < 3 ? 0 : 1;
    record.channel = c % 3;
    record.levelDb = levels[c];
  }
  EXPECT_EQ(audibleChannels(measured), (std::vector<ChannelRef>{{0, 0}, {0, 2}}));
  measured.ok = false;
  EXPECT_TRUE(audibleChannels(measured).empty());
}

TEST(ResolveChannels, UnreadableFileFails) {
  const ChannelSelectionResult r = resolveChannels("/nonexistent/file.wav", {}, 30.0);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
}

}  // namespace
}  // namespace qvl::audio
