// A nudge with the autosave on, after a run whose camera folder held N files that could not be
// prepared: the command's own time (what the user waits for), the gathering of the session it
// hands on, and the write of the whole session file that follows it.
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "appcore/session_file.h"
#include "foundation/logger.h"
#include "skipped_clips_run.h"

namespace {

namespace fs = std::filesystem;
constexpr int kClips = 100;

// A core that shows the run, with the autosave on (the default) in a folder of its own.
struct LargeSession {
  explicit LargeSession(int skipped) : data(fs::temp_directory_path() / fmt::format("qvl-bench-nudge-{}", skipped)) {
    qvl::Logger::instance().setConsoleEnabled(false);
    core.emplace(data, fs::path());
    qvl::test::CoreLock lock(*core);
    core->data->runs.push_back(runWithSkippedClips(kClips, skipped));
    core->rebuildRows();
  }
  ~LargeSession() {
    core.reset();  // the last autosave is written before the folder goes
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  fs::path data;
  std::optional<qvl::appcore::AppCore> core;
};

void BM_NudgeWithAutoSave(benchmark::State& state) {
  LargeSession session(static_cast<int>(state.range(0)));
  double step = 1.0;
  for (auto _ : state) {
    session.core->nudgeClip(0, step);
    step = -step;
  }
  session.core->flushAutoSave();
  state.counters["session_mb"] =
      static_cast<double>(fs::file_size(session.core->settings.autoSavePath())) / (1024.0 * 1024.0);
}
BENCHMARK(BM_NudgeWithAutoSave)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GatherSession(benchmark::State& state) {
  LargeSession session(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qvl::test::CoreLock lock(*session.core);
    benchmark::DoNotOptimize(session.core->sessionData());
  }
}
BENCHMARK(BM_GatherSession)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSessionFile(benchmark::State& state) {
  LargeSession session(static_cast<int>(state.range(0)));
  qvl::appcore::SessionFileData content;
  {
    qvl::test::CoreLock lock(*session.core);
    content = session.core->sessionData();
  }
  const fs::path file = session.data / "written.qvl";
  for (auto _ : state) benchmark::DoNotOptimize(qvl::appcore::writeSessionFile(file, content, nullptr));
}
BENCHMARK(BM_WriteSessionFile)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
