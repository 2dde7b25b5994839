// One waveform window's resampling to 16 kHz (2.2 s of output), as a pair's refinement makes one
// window after another with the same rates: a resampler kept across windows against one made
// for each window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/segment_resampler.h"

namespace {

using qvl::audio::SegmentResampler;
using qvl::audio::SegmentResampleSpec;

constexpr int64_t kOutCount = 35200;

// Wrapping 32-bit arithmetic read as signed, over a divisor just above 2^31, keeps samples within
// about ±0.98. The state restarts at 1, so both benchmarks get the same input.
std::vector<float> noise(size_t count) {
  std::vector<float> v(count);
  uint32_t state = 1;
  for (float& x : v) x = static_cast<float>(static_cast<int32_t>(state = state * 1664525u + 1013904223u)) / 2.2e9f;
  return v;
}

// Window 1 at 44100 starts at output 1007, so input 1007 * 44100 / 16000 rounds down to 2775, less
// the margin. The margin is computed from the spec, so inStart is filled last.
SegmentResampleSpec windowSpec(int32_t inRate, int64_t window) {
  SegmentResampleSpec spec{0, inRate, 1000 + 7 * window, 16000, 0.0, 16};
  spec.inStart = (spec.outStart * inRate) / 16000 - qvl::audio::resampleMargin(spec);
  return spec;
}

void BM_WindowKeptResampler(benchmark::State& state) {
  const auto inRate = static_cast<int32_t>(state.range(0));
  // At 48000 this is 35200 * 3 + 400 = 106,000 samples; at 44100 it is 97,420.
  const std::vector<float> in = noise(static_cast<size_t>(kOutCount * inRate / 16000 + 400));
  SegmentResampler resampler;
  std::vector<float> out;
  int64_t window = 0;
  for (auto _ : state) {
    // Starts cycle through 64 windows, output 1000 to 1441, over one unchanged input buffer.
    resampler.resample(in.data(), in.size(), windowSpec(inRate, window++ % 64), kOutCount, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kOutCount);
}
BENCHMARK(BM_WindowKeptResampler)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

void BM_WindowOneShot(benchmark::State& state) {
  const auto inRate = static_cast<int32_t>(state.range(0));
  const std::vector<float> in = noise(static_cast<size_t>(kOutCount * inRate / 16000 + 400));
  int64_t window = 0;
  for (auto _ : state) {
    // The windows match the kept case, but nothing declared here outlives a pass, the output
    // vector included.
    const auto out = qvl::audio::resampleSegment(in.data(), in.size(), windowSpec(inRate, window++ % 64), kOutCount);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kOutCount);
}
BENCHMARK(BM_WindowOneShot)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

}  // namespace
