// What progress reporting and events cost a run: 1,000 tiny fake clips (about a millisecond of
// arithmetic each) on 8 threads that report after every clip under the run's progress mutex, as
// the real runs do. The same work with an empty report callback is the baseline.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "foundation/logger.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClips = 1000;
constexpr int kThreads = 8;

double clipWork(int clip) {
  double x = clip;
  for (int i = 0; i < 60000; ++i) x = std::sqrt(x * x + 1.0 + i);
  return x;
}

// Runs the clips on the pool; returns the nanoseconds spent inside the report callback.
int64_t fakeRun(const qvl::session::ProgressCallback& progress) {
  std::atomic<int> next{0};
  std::mutex progressMutex;
  int done = 0;
  int64_t reportingNs = 0;
  std::atomic<double> sink{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&] {
      for (int clip = next++; clip < kClips; clip = next++) {
        sink = sink + clipWork(clip);
        std::lock_guard lock(progressMutex);
        ++done;
        const auto before = Clock::now();
        if (progress) progress({"clips", done, kClips, "C0001.MP4", static_cast<double>(done) / kClips});
        reportingNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  return reportingNs;
}

struct Quiet {
  Quiet() { qvl::Logger::instance().setConsoleEnabled(false); }
};

void BM_RunWithoutReports(benchmark::State& state) {
  Quiet quiet;
  for (auto _ : state) benchmark::DoNotOptimize(fakeRun({}));
}
BENCHMARK(BM_RunWithoutReports)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole run through the application core: start, the worker, every report turned into a
// progress text and an event for a listener that copies it, as the command interface does.
void BM_RunThroughTheCore(benchmark::State& state) {
  Quiet quiet;
  const fs::path data = fs::temp_directory_path() / "qvl-bench-run-progress";
  std::atomic<int64_t> reportingNs{0};
  qvl::appcore::RunServices services;
  services.runCamerasOnly = [&](const qvl::session::CameraOnlyInput&, const qvl::CancellationToken*,
                                const qvl::session::ProgressCallback& progress, qvl::session::CameraOnlyStats*) {
    reportingNs += fakeRun(progress);
    qvl::session::SessionResult result;
    result.ok = true;
    return result;
  };
  services.describeMedia = [](const fs::path&, const qvl::audio::MeasuredChannels*) {
    return qvl::exporter::ExportMedia{};
  };
  qvl::appcore::AppCore core(data, {}, services);
  {
    qvl::test::CoreLock lock(core);
    core.settings.values.autoSave = false;
    core.devices.addDevice(true, {"/bench/a/C0001.MP4"}, "/bench/a");
    core.devices.addDevice(true, {"/bench/b/C0001.MP4"}, "/bench/b");
  }
  std::mutex mutex;
  std::condition_variable ended;
  int finished = 0;
  int64_t events = 0;
  core.setListener([&](qvl::appcore::Event event, bool, const std::string& text, int) {
    std::string copy = text;  // what a front end's listener does before it hands the event on
    benchmark::DoNotOptimize(copy);
    std::lock_guard lock(mutex);
    ++events;
    if (event == qvl::appcore::Event::finished) {
      ++finished;
      ended.notify_all();
    }
  });

  int64_t wallNs = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const int before = finished;
    core.start();
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return finished > before; });
    wallNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count();
  }
  state.counters["reporting_share_pct"] = 100.0 * static_cast<double>(reportingNs) / static_cast<double>(wallNs);
  state.counters["events_per_run"] = static_cast<double>(events) / static_cast<double>(state.iterations());
  std::error_code ec;
  fs::remove_all(data, ec);
}
BENCHMARK(BM_RunThroughTheCore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
