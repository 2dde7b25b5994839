// Building the export of a day with 500 camera clips on two cameras and 25 recorder files: every
// file is probed and its channel levels measured, on 1, 2 and 4 workers; and the same after a run,
// which hands the export its measurement of every file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "exporter/combined_export.h"
#include "foundation/logger.h"
#include "sync/sync_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace qvl;

constexpr int kClips = 500;
constexpr int kRecorderFiles = 25;

// One short camera file and one recorder file made by ffmpeg, linked under 525 names so that
// each name is a file of its own to the builder; removed at exit.
struct DayFiles {
  fs::path folder = fs::temp_directory_path() / ("qvl-bench-combined-" + std::to_string(::getpid()));
  session::SessionResult run;
  session::SessionResult afterRun;  // the same with the run's channel measurements
  bool made = false;

  DayFiles() {
    Logger::instance().setConsoleEnabled(false);
    fs::create_directories(folder);
    const fs::path camera = folder / "camera.mp4", recorder = folder / "recorder.wav";
    const std::string makeCamera =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=20 "
        "-f lavfi -i anoisesrc=r=48000:d=20 -ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
        "-c:a aac -b:a 96k -timecode 10:00:00:00 -f mp4 '" +
        camera.string() + "'";
    const std::string makeRecorder =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i anoisesrc=r=48000:d=60 -ac 2 "
        "-c:a pcm_s24le -f wav '" +
        recorder.string() + "'";
    if (std::system(makeCamera.c_str()) != 0 || std::system(makeRecorder.c_str()) != 0) return;
    for (int i = 0; i < kClips; ++i) {
      session::ClipRun& clip = run.clips.emplace_back();
      clip.path = folder / ("C" + std::to_string(10000 + i) + ".mp4");
      fs::create_hard_link(camera, clip.path);
      clip.label = i % 2 == 0 ? "V1" : "V2";
      clip.duration = 20;
      clip.placement.decision = sync::PlacementDecision::placed;
      clip.placement.devicePosition = 30.0 * (i / 2);
      clip.placement.durationSeconds = 20;
    }
    for (int i = 0; i < kRecorderFiles; ++i) {
      session::ReferenceFile& file = run.references.emplace_back();
      file.path = folder / ("T" + std::to_string(100 + i) + ".wav");
      fs::create_hard_link(recorder, file.path);
      file.name = file.path.filename().string();
      file.duration = 300;
      file.start = 300.0 * i;
    }
    // Every name links one of the two files, so each file's measurement holds for all its names.
    const sync::SyncEngine engine{sync::SyncOptions{}};
    const sync::PrepareResult cameraPrepared = engine.prepare(camera, nullptr, {});
    const sync::PrepareResult recorderPrepared = engine.prepare(recorder, nullptr, {});
    if (!cameraPrepared.ok || !recorderPrepared.ok) return;
    afterRun = run;
    for (session::ClipRun& clip : afterRun.clips) clip.measuredChannels = cameraPrepared.media.measuredChannels;
    for (session::ReferenceFile& file : afterRun.references)
      file.measuredChannels = recorderPrepared.media.measuredChannels;
    made = true;
  }
  ~DayFiles() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

const DayFiles& dayFiles() {
  static const DayFiles files;
  return files;
}

void buildDay(benchmark::State& state, const session::SessionResult& run) {
  if (!dayFiles().made) {
    state.SkipWithError("ffmpeg could not make the files");
    return;
  }
  session::DescribeOptions options;
  options.workers = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    const session::BuiltExport built = session::buildCombinedExport({{"A1", &run}}, 0, 25, "Day", false, options);
    if (built.clips != kClips) state.SkipWithError("not every clip was exported");
    benchmark::DoNotOptimize(built);
  }
  state.counters["files"] = kClips + kRecorderFiles;
}

// As after reading a session file: no measurement comes with the files.
void BM_BuildCombinedExport500Clips(benchmark::State& state) { buildDay(state, dayFiles().run); }
BENCHMARK(BM_BuildCombinedExport500Clips)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildCombinedExport500ClipsAfterRun(benchmark::State& state) { buildDay(state, dayFiles().afterRun); }
BENCHMARK(BM_BuildCombinedExport500ClipsAfterRun)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
