// What building the rows of a large run costs, counted in heap requests: this program's operator
// new is the allocation watch's.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "appcore/result_rows.h"
#include "appcore/text_table.h"
#include "support/allocation_watch.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

constexpr int kClips = 40;
constexpr size_t kFiles = 3000;

// Clips whose notes name their recorder file, in a run of `files` files with names too long to
// be kept inside a string object.
session::SessionResult runOf(size_t files) {
  session::SessionResult run;
  run.ok = true;
  for (size_t i = 0; i < files; ++i) {
    session::ReferenceFile file;
    file.name = fmt::format("Stage left recorder {:05}.WAV", i);
    file.start = 600.0 * static_cast<double>(i);
    file.duration = 600;
    run.references.push_back(file);
  }
  for (int i = 0; i < kClips; ++i) {
    session::ClipRun clip;
    clip.path = fmt::format("/shoot/C{:04}.MP4", i);
    clip.placement.decision = sync::PlacementDecision::needsReview;
    clip.placement.devicePosition = 100.0 * i;
    clip.placement.note = "+40.0 ms at 310.5 s of " + run.references[0].name;
    run.clips.push_back(clip);
  }
  return run;
}

// The rows read the run's recorder file names once for all clips, not once per row: building them
// takes about as many heap requests for a run of thousands of files as for one of one file, plus a
// few per file, never some per file and clip.
TEST(RowsCost, RecorderFilesAreReadOncePerRun) {
  setLanguage("en");
  test::TempDir temp;
  const Settings settings{temp.path(), {}};
  AppCore core{temp.path() / "data", temp.path() / "docs"};
  const auto requests = [&](size_t files, bool throughCore) {
    session::SessionResult run = runOf(files);
    test::CoreLock lock(core);
    core.data->runs = {{"Stage left", run}};
    const size_t before = test::allocationCount();
    if (throughCore)
      core.rebuildRows();
    else
      EXPECT_EQ(makeRows(run, settings).size(), static_cast<size_t>(kClips));
    return test::allocationCount() - before;
  };
  for (bool throughCore : {false, true}) {
    const size_t few = requests(1, throughCore), many = requests(kFiles, throughCore);
    EXPECT_LT(many, few + 4 * kFiles) << (throughCore ? "the core's rows" : "makeRows");
  }
  test::CoreLock lock(core);
  ASSERT_EQ(core.data->rows.size(), static_cast<size_t>(kClips));
  EXPECT_EQ(core.data->rows[0].note, "+40.0 ms at 310.5 s of Stage left recorder 00000.WAV");
}

}  // namespace
}  // namespace qvl::appcore
