// Commands that cannot do their work answer why, and change nothing: session, export and report
// commands while a run is busy, and a start that has nothing to run although the results hold
// hand edits.

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/command_dispatch.h"
#include "appcore/app_core.h"
#include "appcore/core_lock.h"
#include "appcore/fake_runs.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::test {
namespace {

// The engine's events by code and text, from any thread. Local: the engine fixture of these tests
// has a recorded event of its own.
class Heard {
 public:
  // Events are stored and announced under the mutex that waitFor holds while it counts, so none
  // can slip in between its check and its sleep.
  void attach(appcore::AppCore& core) {
    core.setListener([this](appcore::Event event, bool ok, const std::string& text, int) {
      std::lock_guard lock(mutex_);
      events_.push_back({event, ok, text});
      changed_.notify_all();
    });
  }
  struct One {
    appcore::Event event;
    bool ok;
    std::string text;
  };
  std::vector<appcore::Event> codes() {
    std::lock_guard lock(mutex_);
    std::vector<appcore::Event> out;
    for (const One& e : events_) out.push_back(e.event);
    return out;
  }
  // Takes no lock itself: codes() locks and returns a copy, and locking the same std::mutex twice
  // on one thread is undefined.
  int count(appcore::Event event) {
    int n = 0;
    for (appcore::Event e : codes()) n += e == event;
    return n;
  }
  // Searches from the newest event back. If there is none, the result has ok false and an empty
  // text, much like a real failure, so check count() first.
  One last(appcore::Event event) {
    std::lock_guard lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->event == event) return *it;
    return {};
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // n is the total since the last clear(), not the number still to come, so an event that has
  // already arrived counts. Gives false after 60 seconds.
  bool waitFor(appcore::Event event, int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      int seen = 0;
      for (const One& e : events_) seen += e.event == event;
      return seen >= n;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<One> events_;
};

namespace fs = std::filesystem;
using appcore::AppCore;
using appcore::Event;
using nlohmann::json;

// Sends the arguments as text and parses the reply, so a reply that is not valid JSON throws and
// fails the test.
json send(AppCore& core, const char* name, const json& args = json::object()) {
  return json::parse(api::commandText(&core, name, args.dump().c_str()));
}

// Goes straight to the device list instead of through a command, so it has to take the core's lock
// itself.
void addCamera(AppCore& core, const std::string& folder) {
  CoreLock lock(core);
  core.devices.addDevice(true, {"/media/" + folder + "/C0001.MP4", "/media/" + folder + "/C0002.MP4"},
                         "/media/" + folder);
}

fs::path sessionPath(const AppCore& core) {
  CoreLock lock(core);
  return core.data->sessionPath;
}

class api_refusals : public ::testing::Test {
 protected:
  void SetUp() override { appcore::setLanguage("en"); }
  TempDir temp;
  FakeRuns fakes;
};

TEST_F(api_refusals, SessionCommandsDuringARunChangeNothingAndSayBusy) {
  // Keeps the run busy through the whole loop below, until the cancel at the end.
  fakes.holdUntilCancelled = true;
  Heard log;  // outlives the core, whose end waits for the run
  AppCore core(temp.path() / "data", temp.path() / "docs", fakes.services());
  addCamera(core, "CamA");
  addCamera(core, "CamB");
  ASSERT_EQ(send(core, "saveAs", {{"title", "Gig"}})["saved"], true);
  const fs::path gig = core.sessionPathFor("Gig");
  const fs::path other = core.sessionPathFor("Other");
  appcore::SessionFileData stored;
  stored.title = "Other";
  // The other session, the autosave and the XML file really exist, so opening, restoring or
  // importing cannot be refused merely because a file is missing.
  ASSERT_TRUE(appcore::writeSessionFile(other, stored, nullptr));
  ASSERT_TRUE(appcore::writeSessionFile(core.settings.autoSavePath(), stored, nullptr));
  const fs::path xml = temp.path() / "Cut.fcpxml";
  std::ofstream(xml) << R"(<fcpxml><resources><asset id="a" src="file:///media/a.mov"/></resources>)"
                        R"(<project><asset-clip ref="a"/></project></fcpxml>)";
  const std::string gigBytes = fileBytes(gig);
  const std::string otherBytes = fileBytes(other);
  ASSERT_EQ(send(core, "start")["started"], true);
  ASSERT_TRUE(core.busy());
  // Attached only after the start, so the events raised by starting are not taken for those of a
  // refused command.
  log.attach(core);

  const struct {
    const char* name;
    json args;
  } commands[] = {
      {"saveAs", {{"title", "Later"}}},
      {"saveSession", {{"path", (temp.path() / "Elsewhere.qvl").string()}}},
      {"save", json::object()},
      {"openSession", {{"path", other.string()}}},
      {"restoreAutoSave", json::object()},
      {"importXml", {{"path", xml.string()}}},
      {"newSession", {{"title", "New"}}},
      {"reset", json::object()},
      {"start", json::object()},
      {"saveTable", {{"path", (temp.path() / "Report.csv").string()}}},
      {"exportTo", {{"format", "fcpxml"}, {"path", (temp.path() / "Export.fcpxml").string()}}},
  };
  // The log is not cleared between commands: a stray event shows up again for each later one, and
  // the first trace that fails names the command that raised it.
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const json reply = send(core, c.name, c.args);
    // A refusal while busy is an ordinary answer with ok true and a reason, not an error reply.
    // value() supplies "" if the reason is absent, so the check fails instead of throwing.
    EXPECT_EQ(reply["ok"], true) << reply;
    EXPECT_EQ(reply.value("reason", ""), "busy") << reply;
    std::vector<Event> raised = log.codes();
    std::erase(raised, Event::progress);  // the run's own reports
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(core.title(), "Gig");
    EXPECT_EQ(sessionPath(core), gig);
    EXPECT_EQ(core.devices.list.size(), 2u);
    EXPECT_EQ(core.state(), "running");
    EXPECT_EQ(fileBytes(gig), gigBytes);
    EXPECT_EQ(fileBytes(other), otherBytes);
    EXPECT_FALSE(fs::exists(core.sessionPathFor("Later")));
    EXPECT_FALSE(fs::exists(core.sessionPathFor("New")));
    EXPECT_FALSE(fs::exists(temp.path() / "Elsewhere.qvl"));
    EXPECT_FALSE(fs::exists(temp.path() / "Report.csv"));
    EXPECT_FALSE(fs::exists(temp.path() / "Export.fcpxml"));
  }
  // Detached first, so that the end of the cancelled run is no longer recorded. The cancel lets
  // the held run finish.
  core.setListener({});
  core.cancel();
}

// Nothing can run without sources: that is what the user hears, never a question about replacing
// the corrections of results that would stay as they are.
TEST_F(api_refusals, AStartWithoutSourcesIsNoQuestionOfHandEdits) {
  AppCore core(temp.path() / "data", temp.path() / "docs", fakes.services());
  addCamera(core, "CamA");
  addCamera(core, "CamB");
  Heard log;
  log.attach(core);
  ASSERT_EQ(send(core, "start")["started"], true);
  // The run ends on its own time; the edit below needs a row in its results.
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  ASSERT_EQ(send(core, "setClipPosition", {{"row", 0}, {"text", "40"}})["accepted"], true);
  ASSERT_EQ(core.handEdits(), 1);
  send(core, "setDeviceEnabled", {{"index", 1}, {"on", false}});  // one camera alone cannot run
  // Drops the first run's finished event, so the count of 1 below belongs to the refused start
  // alone.
  log.clear();

  // Compares the whole reply: a handEdits key, as in the last reply of this test, would make it
  // fail.
  EXPECT_EQ(send(core, "start"), json({{"started", false}, {"ok", true}}));
  // Not waited for: the event must have arrived by the time the start command returns.
  ASSERT_EQ(log.count(Event::finished), 1);
  EXPECT_FALSE(log.last(Event::finished).ok);
  EXPECT_EQ(log.last(Event::finished).text, appcore::tr("m_need_sources"));
  EXPECT_EQ(core.handEdits(), 1);

  // With sources again, the hand edits are the question.
  send(core, "setDeviceEnabled", {{"index", 1}, {"on", true}});
  EXPECT_EQ(send(core, "start"), json({{"started", false}, {"handEdits", 1}, {"ok", true}}));
}

}  // namespace
}  // namespace qvl::test
