#include "audio/stream_resampler.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::audio {
namespace {

std::vector<float> resampleAll(StreamResampler& r, const std::vector<float>& in, size_t piece) {
  SampleQueue out;
  for (size_t i = 0; i < in.size(); i += piece) {
    r.input.push(in.data() + i, std::min(piece, in.size() - i));
    r.produce(out);
  }
  r.finish(out);
  return {out.data(), out.data() + out.size()};
}

TEST(StreamResampler, KernelSizesForTheAnalysisRate) {
  struct Case {
    int32_t in;
    int64_t up, down, phases, half;
  };
  const Case cases[] = {{48000, 6, 1, 1, 209}, {44100, 441, 80, 80, 192}, {32000, 4, 1, 1, 140},
                        {16000, 2, 1, 1, 70},  {8000, 1, 1, 1, 35},       {6000, 3, 4, 4, 32}};
  for (const Case& c : cases) {
    StreamResampler r(c.in, 8000, 0.92, 64);
    EXPECT_EQ(r.up, c.up) << c.in;
    EXPECT_EQ(r.down, c.down) << c.in;
    EXPECT_EQ(r.phases, c.phases) << c.in;
    EXPECT_EQ(r.half, c.half) << c.in;
    EXPECT_EQ(r.taps, 2 * c.half) << c.in;
    EXPECT_EQ(r.table.size(), static_cast<size_t>(c.phases * 2 * c.half)) << c.in;
  }
}

TEST(StreamResampler, OutputCountIsCeilOfTheRatio) {
  struct Case {
    int32_t in, out;
    size_t samples, expected;
  };
  const Case cases[] = {{48000, 8000, 48000, 8000}, {48000, 8000, 48001, 8001}, {44100, 8000, 44100, 8000},
                        {44100, 8000, 1000, 182},   {8000, 8000, 12345, 12345}, {6000, 8000, 3001, 4002}};
  for (const Case& c : cases) {
    StreamResampler r(c.in, c.out, 0.92, 64);
    const auto out = resampleAll(r, std::vector<float>(c.samples, 0.25f), 4096);
    EXPECT_EQ(out.size(), c.expected) << c.in << " " << c.samples;
  }
}

TEST(StreamResampler, ConstantInputStaysConstantInsideTheKernel) {
  for (const int32_t rate : {48000, 44100, 22050, 11025, 8000, 6000}) {
    StreamResampler r(rate, 8000, 0.92, 64);
    const auto out = resampleAll(r, std::vector<float>(rate * 2, 1.0f), 1000);
    // Output n stands at input n × rate / 8000; away from both ends the kernel sees only ones.
    const int64_t margin = r.half * 8000 / rate + 2;
    for (int64_t n = margin; n < static_cast<int64_t>(out.size()) - margin; ++n)
      ASSERT_NEAR(out[n], 1.0f, 1e-6) << rate << " at " << n;
  }
}

TEST(StreamResampler, ToneKeepsItsPhaseAndAmplitude) {
  // Output n must equal the analytic tone at input position n × up / down.
  for (const int32_t rate : {48000, 44100}) {
    const double f = 440.0;
    std::vector<float> in(rate);
    for (int32_t i = 0; i < rate; ++i) in[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * i / rate));
    StreamResampler r(rate, 8000, 0.92, 64);
    const auto out = resampleAll(r, in, 777);
    ASSERT_EQ(out.size(), 8000u);
    double worst = 0.0;
    for (int n = 200; n < 7800; ++n)
      worst = std::max(worst, std::fabs(out[n] - 0.5 * std::sin(2 * M_PI * f * n / 8000.0)));
    EXPECT_LT(worst, 1e-4) << rate;
  }
}

TEST(StreamResampler, RemovesToneAboveTheOutputNyquist) {
  std::vector<float> in(48000);
  for (int i = 0; i < 48000; ++i) in[i] = static_cast<float>(std::sin(2 * M_PI * 5000.0 * i / 48000));
  StreamResampler r(48000, 8000, 0.92, 64);
  const auto out = resampleAll(r, in, 4096);
  double energy = 0.0;
  for (int n = 200; n < 7800; ++n) energy += out[n] * out[n];
  EXPECT_LT(10 * std::log10(energy / 7600 / 0.5), -70.0);  // relative to the tone's power
}

TEST(StreamResampler, ChunkingDoesNotChangeTheOutput) {
  std::vector<float> in(30000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(i * 0.01) + 0.3 * std::cos(i * 0.37));
  StreamResampler a(44100, 8000, 0.92, 64);
  StreamResampler b(44100, 8000, 0.92, 64);
  EXPECT_EQ(resampleAll(a, in, 1), resampleAll(b, in, 30000));
}

TEST(StreamResampler, EveryOutputIsItsRowsDotProductWithTheInput) {
  // Signal, a silence longer than the kernel, signal: every output must be the dot product of its
  // phase row with the zero-padded input, bit for bit, whether it was skipped as silent or, at a
  // whole-number ratio, made four at a time.
  std::vector<float> in(20000, 0.0f);
  for (size_t i = 0; i < 3000; ++i) in[i] = static_cast<float>(std::sin(i * 0.05));
  for (size_t i = 15000; i < 16003; ++i) in[i] = -0.5f;
  for (const int32_t inRate : {44100, 48000, 16000}) {
    StreamResampler r(inRate, 8000, 0.92, 64);
    const auto out = resampleAll(r, in, 2047);
    std::vector<float> padded(static_cast<size_t>(r.half - 1), 0.0f);  // input index -half+1 first
    padded.insert(padded.end(), in.begin(), in.end());
    padded.resize(padded.size() + static_cast<size_t>(r.half + 2 * r.up / r.down + 2), 0.0f);
    ASSERT_EQ(out.size(), (in.size() * r.down + r.up - 1) / r.up) << inRate;
    for (size_t n = 0; n < out.size(); ++n) {
      const int64_t pos = static_cast<int64_t>(n) * r.up / r.down;
      const int64_t row = static_cast<int64_t>(n) * r.up % r.down * r.phases / r.down;
      const float want = r.dot(r.table.data() + row * r.taps, padded.data() + pos);
      ASSERT_EQ(std::signbit(out[n]), std::signbit(want)) << inRate << " " << n;
      ASSERT_EQ(out[n], want) << inRate << " " << n;
    }
  }
}

// The products are added in one fixed order whatever vector width the processor offers: sixteen
// partial sums by tap index modulo 16, the taps after the last whole sixteen four at a time into
// the first four, a fixed tree, then the last taps one by one.
TEST(StreamResampler, DotProductAddsInOneFixedOrder) {
  std::vector<float> c(240), s(240);
  for (size_t i = 0; i < c.size(); ++i) {
    c[i] = static_cast<float>(std::sin(i * 0.7) * 1e-3 + 1.0 / (i + 3));
    s[i] = static_cast<float>(std::cos(i * 1.3) * 1e4 + i);
  }
  for (int64_t taps : {2, 6, 16, 20, 22, 46, 214, 240}) {
    StreamResampler r(8000, 8000, 0.92, 2);
    r.taps = taps;
    float partial[16] = {};
    int64_t j = 0;
    for (; j + 16 <= taps; j += 16)
      for (int k = 0; k < 16; ++k) partial[k] += c[j + k] * s[j + k];
    for (; j + 4 <= taps; j += 4)
      for (int k = 0; k < 4; ++k) partial[k] += c[j + k] * s[j + k];
    float lane[4];
    for (int k = 0; k < 4; ++k) lane[k] = (partial[k] + partial[4 + k]) + (partial[8 + k] + partial[12 + k]);
    float want = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    for (; j < taps; ++j) want += c[j] * s[j];
    EXPECT_EQ(r.dot(c.data(), s.data()), want) << taps;
  }
}

TEST(StreamResampler, NeedsHalfAKernelBeforeTheFirstOutput) {
  StreamResampler r(8000, 8000, 0.92, 64);
  SampleQueue out;
  const std::vector<float> ones(static_cast<size_t>(r.half), 1.0f);
  r.input.push(ones.data(), ones.size());  // indices 0 .. half-1
  r.produce(out);
  EXPECT_TRUE(out.empty());
  r.input.push(1.0f);  // index half
  r.produce(out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(StreamResampler, EndOfInputOnlyOnce) {
  StreamResampler r(48000, 8000, 0.92, 64);
  SampleQueue out;
  const std::vector<float> ones(600, 1.0f);
  r.input.push(ones.data(), ones.size());
  r.finish(out);
  EXPECT_EQ(out.size(), 100u);
  r.finish(out);
  r.produce(out, true);
  EXPECT_EQ(out.size(), 100u);
}

TEST(StreamResampler, DropsConsumedInput) {
  StreamResampler r(48000, 8000, 0.92, 64);
  SampleQueue out;
  for (int i = 0; i < 100; ++i) {
    r.input.pushSilence(48000);
    r.produce(out);
    out.clear();
    // Only the kernel's reach around the next output stays: its taps and one output step.
    ASSERT_LE(r.input.size(), static_cast<size_t>(r.taps + r.up / r.down));
    ASSERT_EQ(r.base() + static_cast<int64_t>(r.input.size()), 48000 * (i + 1));
  }
}

TEST(StreamResampler, AbsurdRatesBuildASmallKernel) {
  for (const auto& [in, out] : {std::pair{0, 8000}, {-5, 8000}, {48000, 0}, {2147483647, 1}}) {
    StreamResampler r(in, out, 0.92, 64);
    EXPECT_GE(r.half, 1);
    EXPECT_LE(r.table.size(), 1024u * 6400u);
    SampleQueue q;
    const std::vector<float> ones(1000, 1.0f);
    r.input.push(ones.data(), ones.size());
    r.finish(q);
  }
  StreamResampler zeroCutoff(48000, 8000, 0.0, 64);
  EXPECT_LE(zeroCutoff.half, 3200);
}

}  // namespace
}  // namespace qvl::audio
