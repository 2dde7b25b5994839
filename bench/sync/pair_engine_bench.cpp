/*
 * Times the pair engine from the whole down to its parts: a full pair match, preparation, one
 * waveform window, that window's read, resample and correlate stages, and the quick screen. The
 * benchmarks share one engine, one folder of generated files and a map of prepared media, each
 * made at first use, so preparation stays outside the timed loops except where it is the thing
 * measured. The clip begins 200 s into the reference, and the window benchmarks depend on that
 * offset.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/mixed_segment_reader.h"
#include "audio/segment_resampler.h"
#include "fp/cross_correlation.h"
#include "support/test_recording.h"
#include "sync/sync_engine.h"
#include "sync/waveform_window.h"

namespace {

using namespace qvl;
using sync::PreparedMedia;
using sync::SyncEngine;
using sync::SyncOptions;

constexpr int kRate = 48000;

// Generated 48 kHz PCM files in a folder kept between runs: a 10-minute reference, a 2-minute
// clip of it from 200 s on, an unrelated 2-minute clip, and two 1-minute clips for the screen.
std::filesystem::path file(const std::string& name) {
  // The marker goes in after the last file, so an unfinished set-up is generated again. Files
  // already marked done are kept, so different content needs a new folder name.
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / "qvl-bench-sync-v1";
    std::filesystem::create_directories(d);
    if (!std::filesystem::exists(d / "done")) {
      const std::vector<float> reference = test::makeRecording(600, kRate, 1);
      test::writeWave(d / "reference.wav", reference, kRate);
      test::writeWave(d / "clip.wav", test::cut(reference, kRate, 200, 320), kRate);
      test::writeWave(d / "unrelated.wav", test::makeRecording(120, kRate, 2), kRate);
      test::writeWave(d / "minute_a.wav", test::cut(reference, kRate, 0, 60), kRate);
      test::writeWave(d / "minute_b.wav", test::cut(reference, kRate, 30, 90), kRate);
      std::ofstream(d / "done") << "1";
    }
    return d;
  }();
  return dir / name;
}

const SyncEngine& engine() {
  static const SyncEngine e{SyncOptions{}};
  return e;
}

// Prepares each file once per process. A std::map doesn't move its entries when others are added,
// so a caller can hold the references from two calls together. There is no lock: call it from one
// thread.
const PreparedMedia& prepared(const std::string& name) {
  static std::map<std::string, PreparedMedia> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, engine().prepare(file(name), nullptr, {}).media).first;
  return it->second;
}

void BM_SyncPairMatching(benchmark::State& state) {
  const PreparedMedia& a = prepared("reference.wav");
  const PreparedMedia& b = prepared("clip.wav");
  for (auto _ : state) {
    const sync::SyncResult r = engine().syncPair(a, b, nullptr);
    // A wrong result fails the benchmark, so a speed gained by giving up on a true match isn't
    // reported as a time.
    if (r.status != sync::SyncStatus::verified) state.SkipWithError("not verified");
    state.counters["windows"] = static_cast<double>(r.windows.size() + r.points.size());
  }
}
BENCHMARK(BM_SyncPairMatching)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncPairNonMatching(benchmark::State& state) {
  const PreparedMedia& a = prepared("reference.wav");
  const PreparedMedia& b = prepared("unrelated.wav");
  for (auto _ : state) {
    const sync::SyncResult r = engine().syncPair(a, b, nullptr);
    if (r.status != sync::SyncStatus::noMatch) state.SkipWithError("matched");
  }
}
BENCHMARK(BM_SyncPairNonMatching)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Prepare10Minutes(benchmark::State& state) {
  // Calls the engine directly, because prepared() would hand back its stored result after the
  // first iteration.
  for (auto _ : state) benchmark::DoNotOptimize(engine().prepare(file("reference.wav"), nullptr, {}));
}
BENCHMARK(BM_Prepare10Minutes)->Unit(benchmark::kMillisecond)->UseRealTime();

// An open reader for each side of the matching pair. Building one prepares the media if needed, so
// it belongs before the timed loop.
struct Readers {
  audio::MixedSegmentReader a, b;
  Readers() {
    a.open(prepared("reference.wav").path, prepared("reference.wav").channels);
    b.open(prepared("clip.wav").path, prepared("clip.wav").channels);
  }
};

// One waveform window, whole.
void BM_MeasureWindow(benchmark::State& state) {
  Readers r;
  // Steps 210, 217 and so on to 301, then back to 210: fourteen places, so the loop doesn't repeat
  // one window. All lie within the clip's 200 to 320 s of the reference.
  double t = 210;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SyncEngine::measureWindow(r.a, r.b, engine().options(), t, 200.0, nullptr));
    t = t > 300 ? 210 : t + 7;
  }
}
BENCHMARK(BM_MeasureWindow)->Unit(benchmark::kMillisecond);

// Its stages: the two reads at the files' rate, the two resamplings, the band-limited correlation.
void BM_WindowStageRead(benchmark::State& state) {
  Readers r;
  std::vector<float> x, y;
  for (auto _ : state) {
    // Reference second 210 is clip second 10. The first read takes 2 s and 160 frames; the second
    // starts 4,800 frames (0.1 s) earlier and takes 9,600 more, which leaves 0.1 s of room on both
    // sides for the correlation to shift.
    r.a.readMixed(210 * kRate, 2 * kRate + 160, x, nullptr);
    r.b.readMixed(10 * kRate - 4800, 2 * kRate + 9760, y, nullptr);
  }
}
BENCHMARK(BM_WindowStageRead)->Unit(benchmark::kMillisecond);

void BM_WindowStageResample(benchmark::State& state) {
  // Constant input that stays in memory, so no file reading enters this stage's time.
  const std::vector<float> x(2 * kRate + 400, 0.25f), y(2 * kRate + 10000, 0.25f);
  for (auto _ : state) {
    // 32,000 and 35,200 are 2 s and 2.2 s at 16 kHz, the lengths the correlation stage below works
    // on.
    benchmark::DoNotOptimize(audio::resampleSegment(x.data(), x.size(), {0, kRate, 40, 16000, 0, 16}, 32000));
    benchmark::DoNotOptimize(audio::resampleSegment(y.data(), y.size(), {0, kRate, 40, 16000, 0, 16}, 35200));
  }
}
BENCHMARK(BM_WindowStageResample)->Unit(benchmark::kMillisecond);

void BM_WindowStageCorrelate(benchmark::State& state) {
  // The same seed makes x the first 2 s of y, so the correlation has a true match to find.
  std::vector<float> x = test::cut(test::makeRecording(3, 16000, 4), 16000, 0, 2);
  std::vector<float> y = test::makeRecording(3, 16000, 4);
  y.resize(35200);
  // The band limits are fractions of the sample rate: 100 Hz is 0.00625 and 7,000 Hz is 0.4375,
  // below the 0.5 limit.
  for (auto _ : state) benchmark::DoNotOptimize(fp::crossCorrelateBand(x, y, 1.0, 100.0 / 16000, 7000.0 / 16000));
}
BENCHMARK(BM_WindowStageCorrelate)->Unit(benchmark::kMillisecond);

// The screen of two 1-minute clips from features already in memory.
void BM_ScreenPair(benchmark::State& state) {
  // The clips cover 0 to 60 s and 30 to 90 s of the reference, so they share 30 s of sound.
  const PreparedMedia& a = prepared("minute_a.wav");
  const PreparedMedia& b = prepared("minute_b.wav");
  for (auto _ : state) benchmark::DoNotOptimize(engine().screenPair(a, b));
  state.counters["pairs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScreenPair)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
