// The export of a run that could not read 10,000 of its clips (1.7 KB files the probe refuses),
// with the unsynchronised clips parked: as the run left it, knowing which clips its probe could
// not read, and as a session file gives it back, without that knowledge.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "exporter/combined_export.h"
#include "exporter/export_fixtures.h"
#include "foundation/file_stamp.h"
#include "foundation/logger.h"

namespace {

namespace fs = std::filesystem;
using namespace qvl;

constexpr int kFailedClips = 10000;

struct FailedRun {
  fs::path folder = fs::temp_directory_path() / ("qvl-bench-failed-" + std::to_string(::getpid()));
  session::SessionResult told;    // as the run left it
  session::SessionResult untold;  // as read from a session file

  FailedRun() {
    Logger::instance().setConsoleEnabled(false);
    fs::create_directories(folder);
    session::ClipRun& placed = told.clips.emplace_back();
    placed.path = "/cam/C0001.MP4";
    placed.label = "V1";
    placed.duration = 20;
    placed.placement.decision = sync::PlacementDecision::placed;
    placed.placement.devicePosition = 10.0;
    placed.placement.durationSeconds = 20;
    for (int i = 0; i < kFailedClips; ++i) {
      const fs::path file = folder / ("F" + std::to_string(100000 + i) + ".MP4");
      std::ofstream(file, std::ios::binary) << std::string(1700, 'Z');
      told.skipped.push_back({file, "V1", false, fileStamp(file)});
    }
    untold = told;
    for (session::SessionResult::Skipped& skipped : untold.skipped) skipped.unreadable.reset();
  }
  ~FailedRun() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

const FailedRun& failedRun() {
  static const FailedRun run;
  return run;
}

// The placed clip is described by a stand-in; every failed clip by the real describer.
void exportRun(benchmark::State& state, const session::SessionResult& run) {
  session::DescribeOptions options;
  options.describe = [](const fs::path& file, const audio::MeasuredChannels* measured) {
    if (file.string().rfind("/cam/", 0) == 0)
      return exporter::test::media(file.string(), Rational(20, 1), 1920, 1080, 2);
    return exporter::describeMedia(file, measured);
  };
  options.workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const session::BuiltExport built = session::buildCombinedExport({{"A1", &run}}, 0, 25, "Day", true, options);
    if (built.clips != 1) state.SkipWithError("the placed clip was not exported");
    benchmark::DoNotOptimize(built);
  }
  state.counters["failed"] = kFailedClips;
}

void BM_ExportAfterFailedClipsAsTheRunLeftThem(benchmark::State& state) { exportRun(state, failedRun().told); }
BENCHMARK(BM_ExportAfterFailedClipsAsTheRunLeftThem)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportAfterFailedClipsFromASessionFile(benchmark::State& state) { exportRun(state, failedRun().untold); }
BENCHMARK(BM_ExportAfterFailedClipsFromASessionFile)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
