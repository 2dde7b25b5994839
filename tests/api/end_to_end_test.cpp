// One synchronisation through the C interface, from the drop to the FCPXML file: a 10 s camera
// clip whose sound is seconds 3 to 13 of a 20 s recorder file.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_fixture.h"
#include "exporter/export_fixtures.h"
#include "exporter/fcpxml_dtd.h"

namespace qvl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using api_e2e = EngineFixture;

TEST_F(api_e2e, CameraClipFoundAtThreeSecondsAndExported) {
  const std::thread::id caller = std::this_thread::get_id();
  // Makes the position a plain number of seconds, which std::stod reads below.
  call("setSettings", {{"positionFormat", "seconds"}});
  call("addPaths", {{"kind", "camera"}, {"paths", json::array({fixture("api_camera.mov").string()})}});
  call("addPaths", {{"kind", "recorder"}, {"paths", json::array({fixture("api_speech_noise.wav").string()})}});
  ASSERT_EQ(call("snapshot")["canStart"], true);
  // Drops the events of the setup, so that events[0] is the first one raised by the start.
  takeEvents();

  EXPECT_EQ(raw("start"), R"({"ok":true,"started":true})");
  std::vector<RecordedEvent> events;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  // Polls every 20 ms until the newest event is the end of the run. After three minutes it gives
  // up, and the checks below then fail on what has arrived.
  while ((events.empty() || events.back().event != QVL_EVENT_FINISHED) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (RecordedEvent& e : takeEvents()) events.push_back(std::move(e));
  }
  // Two events from the caller and three at the end are the minimum. Stopping here otherwise also
  // keeps size() - 3 from wrapping below zero. With exactly five, tail is 2 and the progress loop
  // has nothing to check.
  ASSERT_GE(events.size(), 5u);
  // State and progress on the calling thread before "start" returned; then the worker's
  // progress, state, the autosave's outcome and the end of the run.
  EXPECT_EQ(events[0].event, QVL_EVENT_STATE_CHANGED);
  EXPECT_EQ(events[1].event, QVL_EVENT_PROGRESS);
  EXPECT_EQ(events[0].thread, caller);
  EXPECT_EQ(events[1].thread, caller);
  const size_t tail = events.size() - 3;
  for (size_t i = 2; i < tail; ++i) {
    EXPECT_EQ(events[i].event, QVL_EVENT_PROGRESS) << i;
    EXPECT_NE(events[i].thread, caller) << i;
  }
  const RecordedEvent& changed = events[tail];
  const RecordedEvent& autoSaved = events[tail + 1];
  const RecordedEvent& finished = events[tail + 2];
  EXPECT_EQ(changed.event, QVL_EVENT_STATE_CHANGED);
  EXPECT_EQ(autoSaved.event, QVL_EVENT_SESSION_SAVED);
  EXPECT_EQ(autoSaved.ok, 1) << autoSaved.text;
  EXPECT_EQ(finished.event, QVL_EVENT_FINISHED);
  EXPECT_EQ(finished.ok, 1) << finished.text;
  // The three closing events must come from another thread as well, so a listener cannot assume it
  // is called on the thread that sent "start".
  for (size_t i = tail; i < events.size(); ++i) EXPECT_NE(events[i].thread, caller) << i;

  const json rows = call("rows")["rows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["category"], "ok") << rows[0];
  // The tolerance is one frame at 25 per second, 0.04 s: 2.96 to 3.04 passes.
  EXPECT_NEAR(std::stod(rows[0]["position"].get<std::string>()), 3.0, 1.0 / 25) << rows[0];

  const fs::path file = dir.path() / "sync.fcpxml";
  EXPECT_EQ(raw("exportTo", json({{"format", "fcpxml"}, {"path", file.string()}}).dump().c_str()),
            R"({"ok":true,"openAfter":"none","written":true})");
  const std::vector<RecordedEvent> exported = takeEvents();
  // Other events may come before it, but the export's outcome must be the last.
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(exported.back().event, QVL_EVENT_EXPORTED);
  EXPECT_EQ(exported.back().ok, 1) << exported.back().text;

  const fs::path dtd = exporter::test::fcpxmlDtd();
  // Placed after the other checks, so without the DTD or xmllint only the validation of the file
  // is skipped.
  if (!fs::exists(dtd)) GTEST_SKIP() << "no FCPXML DTD at " << dtd;
  std::ifstream in(file);
  const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const exporter::test::XmlCheck check = exporter::test::xmllint(xml, dtd);
  if (!check.ran) GTEST_SKIP() << "xmllint missing";
  EXPECT_TRUE(check.ok) << check.output;
}

}  // namespace
}  // namespace qvl::test
