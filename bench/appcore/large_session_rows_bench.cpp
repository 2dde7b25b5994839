// A session of N recorder files and N clips: the rows built for it (every settings change and
// opened session builds them all) and the opening of its session file, which reads it and builds
// them. Half the recorder file names begin another ("ZOOM00002.WAV", "ZOOM00002.WAV.bak"), and
// the notes name their files the way drift, section and offset notes do.
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "appcore/session_file.h"
#include "foundation/logger.h"

namespace {

namespace fs = std::filesystem;
using qvl::appcore::AppCore;
using qvl::appcore::ClipReview;
using qvl::appcore::SavedRun;
using qvl::sync::PlacementDecision;

// Odd numbers take the name of the even one before them and add ".bak": 2 gives "ZOOM00002.WAV"
// and 3 gives "ZOOM00002.WAV.bak". All names stay distinct, yet a search for the shorter one also
// hits the longer, so a note's file must be matched as a whole name.
std::string recorderName(int i) {
  return i % 2 == 0 ? fmt::format("ZOOM{:05}.WAV", i) : fmt::format("ZOOM{:05}.WAV.bak", i - 1);
}

// The kinds of note take turns by i % 4: a drift note naming its file once, a review note naming
// none, a section note naming it three times, and no note at all. The review note must stay on
// remainder 1, where largeRun() sets needsReview.
std::string noteOf(int i, const std::string& file) {
  switch (i % 4) {
    case 0:
      return fmt::format(
          "clock drift +21.50 ppm: offset 169.703346 s at B start, 169.715000 s at 286 s of {}; total change 12.9 "
          "ms over the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be "
          "time-stretched (or cut into sections) to stay in sync",
          file);
    case 1:
      return "best guess by sound: alternative offset 292.960 s has 27 % of the support (repeated music?) — check by "
             "ear on speech / transients";
    case 2:
      return fmt::format(
          "offset changes inside the recording (2 sections; offset jumps: +40.0 ms at 310.5 s of {}, -3.5 ms at "
          "900.0 s of {}); total change 43.5 ms over the overlap (picture may slip by a frame or more); offset "
          "0.500000 s is valid for 0–310 s of {} — B must be cut into sections",
          file, file, file);
    default:
      return {};
  }
}

// Builds n recorder files and n clips, clip i lying in file i. The reviews run parallel to the
// clips, one for each, even where a review is empty.
SavedRun largeRun(int n) {
  SavedRun run{"ZOOM", {}, {}};
  run.result.ok = true;
  for (int i = 0; i < n; ++i) {
    qvl::session::ReferenceFile file;
    file.name = recorderName(i);
    file.path = "/shoot/rec/" + file.name;
    file.duration = 600;
    file.start = 600.0 * i;
    file.timeSource = "bext";
    run.result.references.push_back(file);
  }
  for (int i = 0; i < n; ++i) {
    qvl::session::ClipRun clip;
    clip.path = fmt::format("/shoot/cam/C{:05}.MP4", i);
    clip.label = "V1";
    clip.duration = 30;
    qvl::sync::ClipPlacement& placement = clip.placement;
    placement.decision = i % 4 == 1 ? PlacementDecision::needsReview : PlacementDecision::placed;
    placement.referenceFile = recorderName(i);
    // Start of the file plus the offset inside it: clip 2 lies at 1200 + 100 = 1300 s. Change one
    // of these values and the others must follow.
    placement.devicePosition = 600.0 * i + 100;
    placement.offsetInFile = 100;
    if (i % 4 == 1) placement.alternativePosition = 600.0 * i + 292.96;
    placement.note = noteOf(i, placement.referenceFile);
    ClipReview review;
    // A clip to be reviewed offers its placed position and the alternative one; for clip 1 these
    // are 700 s and 892.96 s.
    if (i % 4 == 1) review.places = std::vector<double>{600.0 * i + 100, 600.0 * i + 292.96};
    run.result.clips.push_back(std::move(clip));
    run.reviews.push_back(std::move(review));
  }
  return run;
}

// A core without autosave in a folder of its own.
struct Engine {
  // The lock is held only while the setting changes and is released when the constructor ends, so
  // a benchmark can take it again.
  explicit Engine(const std::string& name) : data(fs::temp_directory_path() / name) {
    qvl::Logger::instance().setConsoleEnabled(false);
    core.emplace(data, fs::path());
    qvl::test::CoreLock lock(*core);
    core->settings.values.autoSave = false;
  }
  // The core goes first, so that nothing of it still uses the folder being removed. The error code
  // keeps a failed removal from throwing out of the destructor.
  ~Engine() {
    core.reset();
    std::error_code ec;
    fs::remove_all(data, ec);
  }
  fs::path data;
  std::optional<AppCore> core;
};

void BM_BuildRows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Engine engine(fmt::format("qvl-bench-rows-{}", n));
  AppCore& core = *engine.core;
  // Held over the whole loop, because the core's data is filled and rebuilt directly. Declared
  // after the engine, the lock is released before the core is destroyed.
  qvl::test::CoreLock lock(core);
  SavedRun run = largeRun(n);
  // Only the result is moved out of the run; its reviews are still needed on the next line, where
  // 0 is the index of the run just added.
  core.data->runs.push_back({run.label, std::move(run.result)});
  core.data->adoptReviews(0, run.reviews);
  for (auto _ : state) core.rebuildRows();
  if (core.data->rows.size() != static_cast<size_t>(n)) state.SkipWithError("rows missing");
}
BENCHMARK(BM_BuildRows)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenSession(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Engine engine(fmt::format("qvl-bench-open-{}", n));
  // Lies in the engine's own folder and is removed with it.
  const fs::path file = engine.data / "large.qvl";
  qvl::appcore::SessionFileData content;
  content.runs.push_back(largeRun(n));
  if (!qvl::appcore::writeSessionFile(file, content, nullptr)) state.SkipWithError("session file not written");
  // Called without holding the core's lock, which is taken only afterwards to count the rows.
  for (auto _ : state) engine.core->openSession(file);
  state.counters["session_mb"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
  qvl::test::CoreLock lock(*engine.core);
  if (engine.core->data->rows.size() != static_cast<size_t>(n)) state.SkipWithError("rows missing");
}
BENCHMARK(BM_OpenSession)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
