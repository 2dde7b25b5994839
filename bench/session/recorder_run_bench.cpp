#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "session/recorder_run.h"
#include "sync/sync_engine.h"

namespace {

using namespace qvl;

// A shoot in a folder kept between runs: one 2-hour 48 kHz stereo recorder file and 60 camera
// clips of 1 to 3 minutes cut from it, AAC in MP4. ffmpeg makes them once (a few minutes).
constexpr int kClips = 60;
constexpr int kRecorderSeconds = 7200;

std::filesystem::path shootDir() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / "qvl-bench-session-v1";
    std::filesystem::create_directories(d);
    if (std::filesystem::exists(d / "done")) return d;
    // Each file is written under a temporary name and renamed, so an interrupted set-up resumes.
    const auto make = [](const std::filesystem::path& out, const std::string& command) {
      if (std::filesystem::exists(out)) return;
      const auto tmp = out.parent_path() / ("tmp." + out.filename().string());
      if (std::system(fmt::format(fmt::runtime(command), tmp.string()).c_str()) != 0) std::abort();
      std::filesystem::rename(tmp, out);
    };
    const std::string recorder = (d / "REC0001.wav").string();
    make(recorder, fmt::format("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                               "\"anoisesrc=color=pink:seed=5:sample_rate=48000:duration={}\" -ac 2 -af "
                               "\"volume='0.1+0.9*gt(sin(2.1*t)*sin(0.77*t+1)+0.3*sin(5.3*t),0)':eval=frame\" "
                               "-c:a pcm_s16le -f wav {{}}",
                               kRecorderSeconds));
    for (int i = 0; i < kClips; ++i) {
      const int length = 60 + (i * 37) % 121;
      const int start = 30 + i * 115;
      make(d / fmt::format("C{:04}.mp4", i + 1),
           fmt::format("ffmpeg -nostdin -loglevel error -y -ss {} -t {} -i {} -c:a aac -b:a 128k -f mp4 {{}}", start,
                       length, recorder));
    }
    std::ofstream(d / "done") << "1";
    return d;
  }();
  return dir;
}

session::SessionInput shootInput(int threads, const std::filesystem::path& cache) {
  session::SessionInput input;
  input.references = {shootDir() / "REC0001.wav"};
  for (int i = 0; i < kClips; ++i) input.clips.push_back({shootDir() / fmt::format("C{:04}.mp4", i + 1), "V1"});
  input.options.cacheDir = cache;
  input.threads = threads;
  input.cameraClock = false;
  return input;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What the goal compares with: ffmpeg on one thread decoding every file once to 8 kHz mono.
void BM_FfmpegDecodeAll(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::filesystem::path> files = {shootDir() / "REC0001.wav"};
    for (int i = 0; i < kClips; ++i) files.push_back(shootDir() / fmt::format("C{:04}.mp4", i + 1));
    for (const auto& f : files) {
      const std::string command =
          fmt::format("ffmpeg -nostdin -loglevel error -threads 1 -i {} -ac 1 -ar 8000 -f null -", f.string());
      if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
  }
}
BENCHMARK(BM_FfmpegDecodeAll)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A run without a feature cache: everything is decoded and analysed.
void BM_ColdRun(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto input = shootInput(threads, {});
    const session::SessionResult result = session::runSession(input, nullptr, {});
    if (!result.ok) state.SkipWithError(result.error.c_str());
    int placed = 0;
    for (const auto& clip : result.clips) placed += clip.placement.devicePosition.has_value();
    state.counters["placed"] = placed;
  }
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ColdRun)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The clip pool on a warm feature cache at 1, 2 and 4 threads, with the share of the run that
// preparation (cache reads) takes.
void BM_WarmRun(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const auto cache = std::filesystem::temp_directory_path() / "qvl-bench-session-cache";
  std::filesystem::create_directories(cache);
  session::runSession(shootInput(threads, cache), nullptr, {});  // fills the cache
  double runSeconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const session::SessionResult result = session::runSession(shootInput(threads, cache), nullptr, {});
    runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!result.ok) state.SkipWithError(result.error.c_str());
  }
  sync::SyncOptions options;
  options.cacheDir = cache;
  const sync::SyncEngine engine(options);
  const auto input = shootInput(threads, cache);
  const auto begin = std::chrono::steady_clock::now();
  engine.prepare(input.references[0], nullptr, {});
  for (const auto& clip : input.clips) engine.prepare(clip.path, nullptr, {});
  const double prepareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  state.counters["prepare_share"] = prepareSeconds / threads / std::max(runSeconds, 1e-9);
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_WarmRun)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
