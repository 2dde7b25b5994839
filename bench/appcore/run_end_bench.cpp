// The end of a run over a camera folder of empty files: one placed clip and N clips that could
// not be prepared, each with its failure line. Measures the end of the run and the longest a
// command ("progress", as a snapshot asks it) waits for the core's lock meanwhile.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "foundation/logger.h"
#include "skipped_clips_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void BM_RunEndWithSkippedClips(benchmark::State& state) {
  qvl::Logger::instance().setConsoleEnabled(false);
  const fs::path data = fs::temp_directory_path() / "qvl-bench-run-end";
  qvl::appcore::RunServices services;
  services.describeMedia = [](const fs::path& path, const qvl::audio::MeasuredChannels*) {
    qvl::exporter::ExportMedia media;
    media.path = path;
    media.hasVideo = true;
    media.frameDuration = qvl::Rational(1, 25);
    return media;
  };
  qvl::appcore::AppCore core(data, {}, services);
  {
    qvl::test::CoreLock lock(core);
    core.settings.values.autoSave = false;
  }
  const qvl::appcore::AppCore::Run run = runWithSkippedClips(1, static_cast<int>(state.range(0)));
  int64_t longestWaitNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<qvl::appcore::AppCore::Run> runs{run};
    {
      qvl::test::CoreLock lock(core);
      core.data->busy = true;
    }
    std::atomic<bool> stop{false};
    std::thread commands([&] {
      while (!stop) {
        const auto before = Clock::now();
        benchmark::DoNotOptimize(core.progress());
        longestWaitNs = std::max<int64_t>(longestWaitNs, (Clock::now() - before).count());
      }
    });
    state.ResumeTiming();
    core.finishRun(std::move(runs));
    state.PauseTiming();
    stop = true;
    commands.join();
    state.ResumeTiming();
  }
  state.counters["longest_command_wait_ms"] = static_cast<double>(longestWaitNs) / 1e6;
  state.counters["warnings"] = static_cast<double>(core.warnings().size());
  std::error_code ec;
  fs::remove_all(data, ec);
}
BENCHMARK(BM_RunEndWithSkippedClips)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
