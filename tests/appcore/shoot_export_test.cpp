// The generated shoot from its devices through a run to both export files: every clip lands
// where its sound truly lies.

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <pugixml.hpp>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/text_table.h"
#include "exporter/export_fixtures.h"
#include "exporter/fcpxml_dtd.h"
#include "exporter/shoot_checks.h"
#include "support/generated_shoot.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;

// The real run, with the shoot's shared feature cache so that no test decodes the files again.
RunServices cachedRuns() {
  RunServices services;
  services.runSession = [](const session::SessionInput& input, const CancellationToken* token,
                           const session::ProgressCallback& progress) {
    // The input arrives const, so a copy takes the new cache folder; its other options, the
    // cancellation token and the progress callback pass through unchanged.
    session::SessionInput cached = input;
    cached.options.cacheDir = test::cachedShootOptions().cacheDir;
    return session::runSession(cached, token, progress);
  };
  return services;
}

TEST(ShootExport, FromStartToBothFormats) {
  setLanguage("en");
  test::TempDir temp;
  AppCore core(temp.path() / "data", temp.path() / "docs", cachedRuns());
  test::EventLog events;
  // Attached before the start, so the log can't miss the finished event waited for below.
  events.attach(core);
  {
    Lock lock(core);
    std::vector<fs::path> recorder, v1, v2;
    for (const char* name : test::kShootRecorder) recorder.push_back(test::fixture(name));
    for (const test::ShootClip& clip : test::kShoot)
      (std::string(clip.label) == "V1" ? v1 : v2).push_back(test::fixture(clip.name));
    // All recorder files go into one device, which is why exactly one recorder is expected after
    // the run.
    core.devices.addDevice(false, recorder, "shoot");
    core.devices.addDevice(true, v1, "shoot");
    core.devices.addDevice(true, v2, "shoot");
  }
  core.start();
  // The run goes on in a worker thread after start() returns. A failed or cancelled run raises
  // this event too, so the recorder count checked next shows that there are results to export.
  ASSERT_TRUE(events.waitFor(Event::finished, 1, std::chrono::minutes(20)));
  ASSERT_EQ(core.recorders().size(), 1u);
  core.setFrameRate(25);

  const fs::path fcpxml = temp.path() / "Shoot.fcpxml";
  ASSERT_EQ(core.exportTo("fcpxml", fcpxml), WriteOutcome::written) << events.events().back().text;
  const std::string fcpText = test::fileBytes(fcpxml);
  const fs::path dtd = exporter::test::fcpxmlDtd();
  // The schema check is extra: without the DTD file, or when xmllint did not run, the test goes on
  // to the offsets.
  if (fs::exists(dtd)) {
    const exporter::test::XmlCheck check = exporter::test::xmllint(fcpText, dtd);
    if (check.ran) {
      EXPECT_TRUE(check.ok) << check.output;
    }
  }
  pugi::xml_document fcp;
  ASSERT_TRUE(fcp.load_string(fcpText.c_str()));
  std::map<std::string, double> offsets;
  // Keyed by clip name, in seconds. An offset that can't be read becomes -1, a second before the
  // origin.
  for (const pugi::xpath_node& node : fcp.select_nodes("//mc-angle/asset-clip"))
    offsets[node.node().attribute("name").value()] =
        exporter::test::fcpxmlSeconds(node.node().attribute("offset").value()).value_or(-1);
  // The recorder's first file starts at 0 and is the earliest clip: the origin.
  for (const test::ShootClip& clip : test::kShoot) {
    // Checked first because operator[] would add a missing clip at 0, which could pass for one
    // that truly starts there.
    ASSERT_TRUE(offsets.count(clip.name)) << clip.name;
    // One frame at 25 fps is 0.04 s: a clip truly at 12.50 may land from 12.46 to 12.54.
    EXPECT_LE(std::abs(offsets[clip.name] - clip.truth), 1.0 / 25) << clip.name;
  }

  const fs::path xmeml = temp.path() / "Shoot.xml";
  // Exports the same results again, without a second run.
  ASSERT_EQ(core.exportTo("premiere", xmeml), WriteOutcome::written) << events.events().back().text;
  pugi::xml_document premiere;
  ASSERT_TRUE(premiere.load_file(xmeml.c_str()));
  exporter::test::expectShootClipStarts(premiere);
  EXPECT_EQ(core.settings.values.lastExport, "premiere");
}

}  // namespace
}  // namespace qvl::appcore
