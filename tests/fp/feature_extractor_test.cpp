#include "fp/feature_extractor.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::fp {
namespace {

constexpr double kRate = 8000;

FeatureSet extract(const std::vector<float>& x, const FeatureParams& params = {}) {
  FeatureExtractor extractor(params);
  extractor.push(x.data(), x.size());
  return extractor.finish();
}

// Adds a tone of `hz` at `amplitude` over samples [from, to), with 256-sample raised-cosine ramps.
void addTone(std::vector<float>& x, double hz, double amplitude, size_t from, size_t to) {
  const size_t ramp = 256;
  for (size_t i = from; i < to && i < x.size(); ++i) {
    double gain = 1.0;
    if (i - from < ramp) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * (i - from) / ramp);
    if (to - i < ramp) gain = std::min(gain, 0.5 - 0.5 * std::cos(std::numbers::pi * (to - i) / ramp));
    x[i] += static_cast<float>(amplitude * gain * std::sin(2 * std::numbers::pi * hz * i / kRate));
  }
}

std::vector<float> noise(size_t n, float level, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, level);
  std::vector<float> v(n);
  for (auto& s : v) s = g(rng);
  return v;
}

// A frame exists when its short window (512 samples from t * 256) holds more than 256 samples.
TEST(FeatureExtractor, FrameCountFollowsTheShortWindow) {
  const struct {
    size_t samples, frames;
  } cases[] = {{0, 0}, {256, 0}, {257, 1}, {512, 1}, {513, 2}, {1280, 4}, {8000, 31}};
  for (const auto& c : cases) {
    const FeatureSet f = extract(noise(c.samples, 0.1f, 1));
    EXPECT_EQ(f.fingerprints.size(), c.frames) << c.samples;
    EXPECT_EQ(f.masks.size(), c.frames);
    EXPECT_EQ(f.energyDb.size(), c.frames);
    EXPECT_EQ(f.onset.size(), c.frames);
    EXPECT_EQ(f.envelope.size(), 6 * c.frames);
    EXPECT_EQ(f.samples, static_cast<int64_t>(c.samples));
  }
}

TEST(FeatureExtractor, FirstFrameHasNoFingerprintMaskOrOnset) {
  const FeatureSet f = extract(noise(4000, 0.3f, 2));
  ASSERT_GT(f.fingerprints.size(), 2u);
  EXPECT_EQ(f.fingerprints[0], 0u);
  EXPECT_EQ(f.masks[0], 0u);
  EXPECT_EQ(f.onset[0], 0.0f);
  EXPECT_GT(f.onset[1], 0.0f);
}

TEST(FeatureExtractor, SameFeaturesWhateverTheBlockSizes) {
  // Long enough for the buffer to be compacted several times.
  auto x = noise(200000, 0.05f, 3);
  addTone(x, 1000, 0.3, 20000, 40000);
  addTone(x, 1500, 0.3, 90000, 150000);
  const FeatureSet whole = extract(x);
  ASSERT_FALSE(whole.landmarks.empty());

  FeatureExtractor single({});
  for (float s : x) single.push(&s, 1);
  EXPECT_TRUE(single.finish() == whole);

  FeatureExtractor uneven({});
  std::mt19937 rng(4);
  for (size_t at = 0; at < x.size();) {
    const size_t n = std::min<size_t>(rng() % 5000, x.size() - at);
    uneven.push(x.data() + at, n);
    at += n;
  }
  EXPECT_TRUE(uneven.finish() == whole);
}

// Zeros given as a count make the features that pushing them makes, bit for bit: before any
// sound, between sounds and at the end, from shorter than a frame to long enough for the silent
// frames' features to settle and repeat.
TEST(FeatureExtractor, SilenceAsACountIsSilencePushed) {
  auto sound = noise(30000, 0.05f, 5);
  addTone(sound, 1000, 0.3, 5000, 25000);
  for (const int64_t zeros : {int64_t{1}, int64_t{100}, int64_t{2048}, int64_t{5000}, int64_t{1500000}}) {
    for (const int where : {0, 1, 2}) {  // before, between, after the sound
      FeatureExtractor pushed({}), counted({});
      const std::vector<float> silence(static_cast<size_t>(zeros), 0.0f);
      for (int part = 0; part < 3; ++part) {
        if (part == where) {
          pushed.push(silence.data(), silence.size());
          counted.pushSilence(zeros);
        } else if (part != 2 || where != 2) {
          pushed.push(sound.data(), sound.size());
          counted.push(sound.data(), sound.size());
        }
      }
      EXPECT_TRUE(pushed.finish() == counted.finish()) << zeros << " at " << where;
    }
  }
}

// A sine at amplitude 1 has a mean square of 1/2: -3.0103 dB. 1000 Hz repeats every 8 samples, so
// every 512-sample window holds whole periods.
TEST(FeatureExtractor, EnergyIsTheMeanSquareInDecibels) {
  std::vector<float> x(8000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / 8.0));
  const FeatureSet f = extract(x);
  for (size_t t = 0; t + 2 < f.energyDb.size(); ++t) EXPECT_NEAR(f.energyDb[t], -3.0103, 1e-4) << t;

  const FeatureSet silent = extract(std::vector<float>(8000, 0.0f));
  for (float e : silent.energyDb) EXPECT_FLOAT_EQ(e, -120.0f);  // 10 log10(1e-12)
  EXPECT_TRUE(silent.landmarks.empty());
  EXPECT_EQ(*std::max_element(silent.fingerprints.begin(), silent.fingerprints.end()), 0u);
}

// The six envelope bands cover short-spectrum bins 13-19, 20-33, 34-52, 53-90, 91-141, 142-242
// (15.625 Hz each).
TEST(FeatureExtractor, EnvelopeBandsSplitTheAnalysedRange) {
  const struct {
    double hz;
    int band;
  } cases[] = {{250, 0}, {400, 1}, {600, 2}, {1000, 3}, {1800, 4}, {3000, 5}};
  for (const auto& c : cases) {
    std::vector<float> x(4000, 0.0f);
    addTone(x, c.hz, 0.5, 0, x.size());
    const FeatureSet f = extract(x);
    const size_t t = 5;
    const auto* bands = &f.envelope[6 * t];
    EXPECT_EQ(std::max_element(bands, bands + 6) - bands, c.band) << c.hz;
  }
}

TEST(FeatureExtractor, FingerprintHasOneBitPerNeighbouringBandPair) {
  const auto x = noise(40000, 0.2f, 5);
  uint32_t all = 0;
  for (uint32_t b : extract(x).fingerprints) all |= b;
  EXPECT_EQ(all, 0xFFFFFFFFu);  // 33 bands: 32 bits

  FeatureParams nine;
  nine.bands = 9;
  uint32_t allNine = 0;
  const FeatureSet f = extract(x, nine);
  for (size_t t = 0; t < f.fingerprints.size(); ++t) allNine |= f.fingerprints[t] | f.masks[t];
  EXPECT_EQ(allNine, 0xFFu);
}

// Two tones, 1000 Hz (short bin 64) from frame 50 and 1500 Hz (bin 96) from frame 60, over a
// quiet noise floor: their onsets pair into a landmark with df 32 and dt 10.
TEST(FeatureExtractor, ToneOnsetsPairIntoALandmark) {
  auto x = noise(30000, 0.001f, 6);
  addTone(x, 1000, 0.5, 50 * 256 - 128, 56 * 256);
  addTone(x, 1500, 0.5, 60 * 256 - 128, 66 * 256);
  FeatureParams params;
  params.fanOut = 40;
  const FeatureSet f = extract(x, params);
  const Landmark expected{landmarkHash(64, 32, 10), 50};
  EXPECT_NE(std::find(f.landmarks.begin(), f.landmarks.end(), expected), f.landmarks.end());
  EXPECT_TRUE(std::is_sorted(f.landmarks.begin(), f.landmarks.end(), [](const Landmark& a, const Landmark& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.frame < b.frame;
  }));
}

TEST(FeatureExtractor, RaisesTheLongFrameToTheShortOneAndRejectsBadSizes) {
  FeatureParams params;
  params.longFftSize = 256;
  const FeatureSet f = extract(noise(3000, 0.1f, 7), params);
  EXPECT_EQ(f.params.longFftSize, 512);
  params.fftSize = 500;
  EXPECT_THROW(FeatureExtractor{params}, std::invalid_argument);
}

}  // namespace
}  // namespace qvl::fp
