// A snapshot read while a run reports progress as fast as it can shows one moment of the core:
// its progress line belongs to its fraction, and "running" goes with busy. Built with
// ThreadSanitizer in the threads stage.
#include <atomic>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/state_replies.h"
#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::test {
namespace {

using nlohmann::json;

TEST(api_snapshot_tsan, ASnapshotDuringARunIsOneMoment) {
  // A power of two, so that every fraction done / total and back is exact.
  constexpr int kTotal = 1 << 20;
  std::atomic<bool> stop{false};
  appcore::RunServices services;
  services.runSession = [&stop](const session::SessionInput&, const CancellationToken* token,
                                const session::ProgressCallback& progress) {
    for (int done = 1; done < kTotal && !stop && !isCancelled(token); ++done) {
      progress({"scan", done, kTotal, "", static_cast<double>(done) / kTotal});
    }
    session::SessionResult result;
    result.ok = true;
    return result;
  };
  TempDir dir;
  appcore::AppCore core(dir.path(), {}, services);
  {
    test::CoreLock lock(core);
    core.devices.addDevice(true, {"/media/CamA/C0001.MP4"}, "/media/CamA");
    core.devices.addDevice(false, {"/media/Rec/ZOOM0001.WAV"}, "/media/Rec");
  }
  core.start();

  int read = 0;
  int mixed = 0;
  std::string example;
  for (; read < 4000; ++read) {
    const json snap = api::snapshotReply(core);
    const bool running = snap["state"] == "running";
    const double fraction = snap["progress"].get<double>();
    const long long done = std::llround(fraction * kTotal);
    const std::string line = done == 0
                                 ? appcore::tr("m_preparing")
                                 : appcore::arg(appcore::tr("m_scan"), {std::to_string(done), std::to_string(kTotal)});
    const bool oneMoment = snap["busy"] == running && (!running || snap["progressText"] == line);
    if (!oneMoment && mixed++ == 0) example = snap.dump();
    if (!running) break;
  }
  stop = true;
  EXPECT_GT(read, 100) << "the run ended before the snapshots could watch it";
  EXPECT_EQ(mixed, 0) << "of " << read << " snapshots, for example " << example;
}

}  // namespace
}  // namespace qvl::test
