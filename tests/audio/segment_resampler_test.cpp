#include "audio/segment_resampler.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace qvl::audio {
namespace {

TEST(SegmentResampler, Margin) {
  EXPECT_EQ(resampleMargin({0, 48000, 0, 8000, 0.0, 16}), 109);  // F = 16 / 0.15 = 106.67
  EXPECT_EQ(resampleMargin({0, 8000, 0, 8000, 0.0, 16}), 20);    // e = 0.9, F = 17.78
  EXPECT_EQ(resampleMargin({0, 8000, 0, 48000, 0.0, 16}), 20);
  EXPECT_EQ(resampleMargin({0, 48000, 0, 8000, 4000.0, 16}), 98);  // e = 1/6, F = 96
  EXPECT_EQ(resampleMargin({0, 0, 0, 8000, 0.0, 16}), 0);
}

TEST(SegmentResampler, EmptyAndInvalid) {
  const std::vector<float> in(100, 1.0f);
  EXPECT_TRUE(resampleSegment(in.data(), in.size(), {0, 48000, 0, 8000, 0.0, 16}, 0).empty());
  EXPECT_TRUE(resampleSegment(in.data(), in.size(), {0, 48000, 0, 8000, 0.0, 16}, -3).empty());
  EXPECT_EQ(resampleSegment(in.data(), in.size(), {0, 0, 0, 8000, 0.0, 16}, 4), std::vector<float>(4, 0.0f));
  EXPECT_EQ(resampleSegment(in.data(), in.size(), {0, 48000, 0, 8000, 1e-300, 16}, 2).size(), 2u);
}

TEST(SegmentResampler, ToneAtTheRightPositions) {
  // A segment of a 440 Hz tone read from input position 96000 - margin, resampled to output
  // indices from 16000: each output must equal the tone at its instant.
  const SegmentResampleSpec base{0, 48000, 16000, 8000, 0.0, 16};
  const int64_t margin = resampleMargin(base);
  SegmentResampleSpec spec = base;
  spec.inStart = 96000 - margin;
  const int64_t outCount = 800;
  std::vector<float> in(static_cast<size_t>(outCount * 6 + 2 * margin));
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<float>(0.7 * std::sin(2 * M_PI * 440.0 * (spec.inStart + static_cast<int64_t>(i)) / 48000));
  const auto out = resampleSegment(in.data(), in.size(), spec, outCount);
  ASSERT_EQ(out.size(), static_cast<size_t>(outCount));
  for (int64_t k = 0; k < outCount; ++k)
    ASSERT_NEAR(out[k], 0.7 * std::sin(2 * M_PI * 440.0 * (16000 + k) / 8000.0), 2e-3) << k;
}

TEST(SegmentResampler, FractionalPhaseAndNegativePositions) {
  // 44100 -> 48000 upsampling with a segment that starts before 0 on both timelines.
  SegmentResampleSpec spec{-500, 44100, -400, 48000, 0.0, 16};
  std::vector<float> in(5000);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<float>(std::cos(2 * M_PI * 1000.0 * (-500 + static_cast<int64_t>(i)) / 44100));
  const auto out = resampleSegment(in.data(), in.size(), spec, 4000);
  for (int64_t k = 50; k < 4000; ++k)
    ASSERT_NEAR(out[k], std::cos(2 * M_PI * 1000.0 * (-400 + k) / 48000.0), 2e-3) << k;
}

TEST(SegmentResampler, MissingSamplesStillWeigh) {
  // A constant 1.0 buffer starting at the output's instant: the taps before it count as zeros, so
  // the first output is a little above half (the centre tap is inside), not renormalised to 1.
  std::vector<float> in(4800, 1.0f);
  const auto out = resampleSegment(in.data(), in.size(), {0, 48000, 0, 8000, 0.0, 16}, 800);
  EXPECT_GT(out[0], 0.5f);
  EXPECT_LT(out[0], 0.65f);
  for (int k = 20; k < 780; ++k) ASSERT_NEAR(out[k], 1.0f, 1e-6) << k;
}

TEST(SegmentResampler, KeptKernelGivesEachSegmentExactlyAsAlone) {
  // One resampler over segments whose rates and kernels change and come back, with phases met in
  // a different order each time: every segment equals the one-shot result to the last bit.
  std::vector<float> in(20000);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] =
        static_cast<float>(std::sin(0.013 * static_cast<double>(i)) + 0.3 * std::cos(0.71 * static_cast<double>(i)));
  const SegmentResampleSpec segments[] = {
      {0, 44100, 3, 16000, 0.0, 16},       {-7, 44100, 1001, 16000, 0.0, 16}, {0, 48000, 5, 16000, 0.0, 16},
      {11, 44100, 2, 16000, 0.0, 16},      {0, 44100, 2, 16000, 5000.0, 16},  {0, 44100, 2, 16000, 0.0, 8},
      {-500, 44100, -400, 48000, 0.0, 16}, {0, 44100, 17, 16000, 0.0, 16},    {0, 7, 0, 999983, 0.0, 16},
  };
  SegmentResampler resampler;
  std::vector<float> out;
  for (const SegmentResampleSpec& spec : segments) {
    for (const int64_t outCount : {1, 3, 4000, 4019}) {
      resampler.resample(in.data(), in.size(), spec, outCount, out);
      const auto alone = resampleSegment(in.data(), in.size(), spec, outCount);
      ASSERT_EQ(out.size(), alone.size());
      for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(std::memcmp(&out[k], &alone[k], sizeof(float)), 0) << spec.inRate << " " << outCount << " " << k;
    }
  }
}

}  // namespace
}  // namespace qvl::audio
