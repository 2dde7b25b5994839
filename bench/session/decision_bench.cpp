#include <benchmark/benchmark.h>

#include "session/arbitration.h"
#include "session/clip_sequence.h"

namespace qvl::sync {
namespace {

// One camera card of 2,000 clips, every one an anchor; every tenth one sits far off its order.
void BM_CheckSequence2000Anchors(benchmark::State& state) {
  std::vector<SequenceClip> clips;
  for (int i = 0; i < 2000; ++i) {
    const double position = i % 10 == 9 ? 1e6 - i : 70.0 * i;
    clips.push_back({"C" + std::to_string(10000 + i) + ".MP4", 60.0, true, {{position, 1.0 + (i % 7) * 0.1}}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(checkSequence(clips, {1.0}));
}
BENCHMARK(BM_CheckSequence2000Anchors)->Unit(benchmark::kMillisecond);

// A hundred usable results in a handful of groups, each with a few matched segments.
void BM_Arbitrate100(benchmark::State& state) {
  std::vector<SyncResult> results(100);
  std::vector<ArbiterInput> inputs;
  for (int i = 0; i < 100; ++i) {
    results[i].status = SyncStatus::reliable;
    results[i].hasOffset = true;
    results[i].offsetSeconds = (i % 5) * 300.0 + (i % 3) * 0.5;
    for (int s = 0; s < 8; ++s)
      results[i].segments.push_back({.ber = 0.05 * (s % 4), .evaluated = true, .matched = true});
    inputs.push_back({1000.0 * (i % 4), &results[i]});
  }
  const ArbiterOptions options{2.0, 0.5, 0.3, 0.4};
  for (auto _ : state) benchmark::DoNotOptimize(arbitrate(inputs, options));
}
BENCHMARK(BM_Arbitrate100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qvl::sync
