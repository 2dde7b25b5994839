// Whole synchronisation runs through the C interface on generated shoots, as the desktop front
// end drives them, against ffmpeg decoding the same files (the floor, measured in the same
// process run, before and after the runs). Each run is a child process, so its CPU time, its
// peak memory and its feature cache are its own; a warm run reuses the cold run's data folder.
//
// These runs take minutes: select them by name, e.g.
//   scripts/bench.sh whole_run --benchmark_filter=Shoot20min_ColdWarm
// The shoots are made once into the temporary folder (the 2-hour one takes about 3 GB). Set
// QVL_BENCH_DUMP to a folder to keep each run's rows, exports and session there for comparing
// two builds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "foundation/logger.h"
#include "shoot_media.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace qvl::bench;

struct RunRequest {
  fs::path dataDir;
  std::vector<fs::path> recorder;  // empty: a cameras-only run
  std::vector<Camera> cameras;
  int threads = 1;
  std::string tag;  // names the dumped files
};

struct RunFigures {
  bool ok = false;
  double runCpu = 0, runWall = 0;  // seconds, from start to the finished event
  double runSys = 0;               // the kernel's part of runCpu
  double exportCpu = 0;            // seconds of the FCPXML export after the run
  double peakMb = 0;               // the child's peak resident memory
  int placed = 0, clips = 0;
};

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double processSysSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_stime);
}

double secondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::string command(qvl_app* app, const char* name, const json& args) {
  char* reply = qvl_app_command(app, name, args.dump().c_str());
  std::string text = reply ? reply : "";
  qvl_free(reply);
  return text;
}

// Waits for the finished event of a run.
struct Finish {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::string text;

  static void listen(void* user, int event, int, const char* text, int) {
    if (event != QVL_EVENT_FINISHED) return;
    auto* self = static_cast<Finish*>(user);
    std::lock_guard lock(self->mutex);
    self->finished = true;
    self->text = text;
    self->done.notify_all();
  }
};

// The child's side: one run and its export, the figures written to `out`.
void runInChild(const RunRequest& request, FILE* out) {
  qvl::Logger::instance().setConsoleEnabled(false);
  qvl_app* app = qvl_app_create(request.dataDir.c_str(), nullptr);
  Finish finish;
  qvl_app_set_listener(app, &Finish::listen, &finish);
  command(app, "setSettings", {{"threads", request.threads}});
  const auto add = [&](const char* kind, const std::vector<fs::path>& files) {
    json paths = json::array();
    for (const fs::path& file : files) paths.push_back(file.string());
    command(app, "addPaths", {{"kind", kind}, {"paths", paths}});
  };
  if (!request.recorder.empty()) add("recorder", request.recorder);
  for (const Camera& camera : request.cameras) add("camera", camera.files);

  RunFigures figures;
  const double cpu0 = processCpuSeconds(), sys0 = processSysSeconds();
  const auto begin = std::chrono::steady_clock::now();
  command(app, "start", json::object());
  {
    std::unique_lock lock(finish.mutex);
    finish.done.wait(lock, [&] { return finish.finished; });
  }
  figures.runWall = secondsSince(begin);
  const double cpu1 = processCpuSeconds();
  figures.runSys = processSysSeconds() - sys0;
  const fs::path exported = request.dataDir / "export.fcpxml";
  const json written = json::parse(command(app, "exportTo", {{"format", "fcpxml"}, {"path", exported.string()}}));
  figures.exportCpu = processCpuSeconds() - cpu1;
  figures.runCpu = cpu1 - cpu0;
  figures.ok = written.value("written", false);
  std::sscanf(finish.text.c_str(), "Done: %d of %d", &figures.placed, &figures.clips);

  if (const char* dump = std::getenv("QVL_BENCH_DUMP")) {
    const fs::path dir = fs::path(dump) / request.tag;
    fs::create_directories(dir);
    std::ofstream(dir / "rows.json") << command(app, "rows", json::object());
    fs::copy_file(exported, dir / "export.fcpxml", fs::copy_options::overwrite_existing);
    command(app, "exportTo", {{"format", "premiere"}, {"path", (dir / "export.xml").string()}});
    command(app, "saveSession", {{"path", (dir / "session.json").string()}});
  }
  qvl_app_destroy(app);
  std::fprintf(out, "%d %.6f %.6f %.6f %.6f %d %d\n", figures.ok ? 1 : 0, figures.runCpu, figures.runSys,
               figures.runWall, figures.exportCpu, figures.placed, figures.clips);
  std::fflush(out);
}

RunFigures runOnce(const RunRequest& request) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(fds[0]);
    FILE* out = fdopen(fds[1], "w");
    runInChild(request, out);
    _exit(0);
  }
  close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  RunFigures figures;
  int ok = 0;
  const bool read = std::fscanf(in, "%d %lf %lf %lf %lf %d %d", &ok, &figures.runCpu, &figures.runSys, &figures.runWall,
                                &figures.exportCpu, &figures.placed, &figures.clips) == 7;
  std::fclose(in);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  figures.ok = read && ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  figures.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return figures;
}

// This process's data folders, so that two benchmark processes never share one.
fs::path dataRoot() { return fs::temp_directory_path() / fmt::format("qvl-bench-whole-run-{}", getpid()); }

// Removes this process's data folders when a benchmark ends.
struct DataFolders {
  ~DataFolders() {
    std::error_code ignored;
    fs::remove_all(dataRoot(), ignored);
  }
};

fs::path freshDataDir(const std::string& name) {
  const fs::path dir = dataRoot() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<fs::path> allFiles(const std::vector<fs::path>& recorder, const std::vector<Camera>& cameras) {
  std::vector<fs::path> files = recorder;
  for (const Camera& camera : cameras) files.insert(files.end(), camera.files.begin(), camera.files.end());
  return files;
}

void report(benchmark::State& state, const std::string& prefix, const RunFigures& run) {
  if (!run.ok) state.SkipWithError(("run failed: " + prefix).c_str());
  state.counters[prefix + "_cpu_s"] = run.runCpu;
  state.counters[prefix + "_sys_s"] = run.runSys;
  state.counters[prefix + "_wall_s"] = run.runWall;
  state.counters[prefix + "_export_cpu_s"] = run.exportCpu;
  state.counters[prefix + "_peak_MB"] = run.peakMb;
  state.counters[prefix + "_placed"] = run.placed;
}

// 20-minute shoot on one thread: a cold run (empty feature cache), then a warm one (the same data
// folder again). Goals: cold ≤ 2.0× the floor, warm ≤ 1.0×.
void BM_Shoot20min_ColdWarm(benchmark::State& state) {
  const DataFolders folders;
  const Shoot& shoot = twentyMinuteShoot();
  const std::vector<fs::path> files = allFiles(shoot.recorder, shoot.cameras);
  for (auto _ : state) {
    state.counters["load_before"] = loadAverage();
    const double floorBefore = ffmpegDecodeSeconds(files);
    RunRequest request{freshDataDir("shoot20"), shoot.recorder, shoot.cameras, 1, "shoot20-cold"};
    const RunFigures cold = runOnce(request);
    request.tag = "shoot20-warm";
    const RunFigures warm = runOnce(request);
    const double floorAfter = ffmpegDecodeSeconds(files);
    const double floor = (floorBefore + floorAfter) / 2;
    state.counters["load_after"] = loadAverage();
    state.counters["floor_cpu_s"] = floor;
    report(state, "cold", cold);
    report(state, "warm", warm);
    state.counters["cold_ratio"] = cold.runCpu / floor;
    state.counters["warm_ratio"] = warm.runCpu / floor;
  }
}
BENCHMARK(BM_Shoot20min_ColdWarm)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same cold run on one thread and on N threads, interleaved. Goal: 4 threads use ≤ 1.1× the
// CPU of one.
void BM_Shoot20min_Threads(benchmark::State& state) {
  const DataFolders folders;
  const Shoot& shoot = twentyMinuteShoot();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.counters["load_before"] = loadAverage();
    const RunFigures one = runOnce({freshDataDir("shoot20-t1"), shoot.recorder, shoot.cameras, 1, "shoot20-t1"});
    const RunFigures many = runOnce({freshDataDir(fmt::format("shoot20-t{}", threads)), shoot.recorder, shoot.cameras,
                                     threads, fmt::format("shoot20-t{}", threads)});
    state.counters["load_after"] = loadAverage();
    report(state, "t1", one);
    report(state, "tN", many);
    state.counters["cpu_ratio"] = many.runCpu / one.runCpu;
    state.counters["wall_speedup"] = one.runWall / many.runWall;
  }
}
BENCHMARK(BM_Shoot20min_Threads)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 2-hour recorder and 60 clips, cold on 4 threads. Goals: wall ≤ 1.5 × floor CPU / 4; peak
// memory below 300 MB.
void BM_Shoot2h_Cold4Threads(benchmark::State& state) {
  const DataFolders folders;
  const Shoot& shoot = twoHourShoot();
  const std::vector<fs::path> files = allFiles(shoot.recorder, shoot.cameras);
  for (auto _ : state) {
    state.counters["load_before"] = loadAverage();
    const double floorBefore = ffmpegDecodeSeconds(files);
    const RunFigures cold = runOnce({freshDataDir("shoot2h"), shoot.recorder, shoot.cameras, 4, "shoot2h-cold4"});
    const double floorAfter = ffmpegDecodeSeconds(files);
    const double floor = (floorBefore + floorAfter) / 2;
    state.counters["load_after"] = loadAverage();
    state.counters["floor_cpu_s"] = floor;
    report(state, "cold", cold);
    state.counters["cold_ratio"] = cold.runCpu / floor;
    state.counters["wall_goal_s"] = 1.5 * floor / 4;
    state.counters["wall_to_goal"] = cold.runWall / (1.5 * floor / 4);
  }
}
BENCHMARK(BM_Shoot2h_Cold4Threads)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Cameras only, the first N clips by time of the 2-hour shoot (the same density of clips at
// every N), cold then warm on one thread. Goal: CPU per clip grows by no more than 1.3× per
// doubling up to 60 clips.
void BM_CamerasOnly(benchmark::State& state) {
  const DataFolders folders;
  const std::vector<Camera> cameras = firstClips(twoHourShoot(), static_cast<size_t>(state.range(0)));
  const std::vector<fs::path> files = allFiles({}, cameras);
  const auto clips = static_cast<double>(files.size());
  for (auto _ : state) {
    state.counters["load_before"] = loadAverage();
    const double floor = ffmpegDecodeSeconds(files);
    const std::string tag = fmt::format("cameras{}", files.size());
    RunRequest request{freshDataDir(tag), {}, cameras, 1, tag + "-cold"};
    const RunFigures cold = runOnce(request);
    request.tag = tag + "-warm";
    const RunFigures warm = runOnce(request);
    state.counters["load_after"] = loadAverage();
    state.counters["floor_cpu_s"] = floor;
    report(state, "cold", cold);
    report(state, "warm", warm);
    state.counters["cold_cpu_per_clip_s"] = cold.runCpu / clips;
    state.counters["warm_cpu_per_clip_s"] = warm.runCpu / clips;
    state.counters["floor_per_clip_s"] = floor / clips;
  }
}
BENCHMARK(BM_CamerasOnly)->Arg(15)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
