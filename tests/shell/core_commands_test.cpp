// The bridge's typed commands: the one place that names each command and its members.
#include <functional>

#include <gtest/gtest.h>

#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

// The scripted engine, keeping each command's argument text exactly as the bridge sent it.
class TextRecordingEngine : public FakeEngine {
 public:
  // Records the call and then lets the scripted engine answer, so Core behaves as it does with the
  // plain fake. The text is stored unparsed because parsing would hide differences in key order or
  // number format.
  std::optional<std::string> command(const std::string& name, const std::string& argsJson) override {
    sent.emplace_back(name, argsJson);
    return FakeEngine::command(name, argsJson);
  }
  // Pairs of command name and argument text, in the order they were sent.
  std::vector<std::pair<std::string, std::string>> sent;
};

// A Core on a recording engine, with startup already finished and its commands forgotten. Members
// are destroyed in reverse order, so core goes first, while the platform and the temporary folder
// still exist; keep it declared last.
struct TextHarness {
  QTemporaryDir home;
  FakePlatform platform;
  TextRecordingEngine* engine = nullptr;  // owned by core
  std::unique_ptr<Core> core;

  TextHarness() {
    platform.folders.data = home.filePath(QStringLiteral("data"));
    auto fake = std::make_unique<TextRecordingEngine>();
    // The raw pointer has to be taken before the move, which leaves fake empty.
    engine = fake.get();
    core = std::make_unique<Core>(std::move(fake), platform);
    // Startup queues one more command, updateRequest, for the event loop. It has to run before the
    // list is cleared, or it could turn up later among the commands of a test.
    settle();
    engine->sent.clear();
  }
};

// What the screens sent before the bridge held these names: the same text for the same action.
TEST(CoreCommands, EachSendsItsCommandWithItsMembers) {
  // One call on Core with the command name and the exact argument text it must produce.
  struct Case {
    std::function<void(Core&)> call;
    std::string name;
    std::string args;
  };
  // The expected texts have their keys in alphabetical order, as nlohmann::json writes them, not
  // in the order of the parameters: chooseCandidate(3, 2) takes the row first but sends
  // {"k":2,"row":3}. Whole doubles keep their decimal, so 25.0 is sent as 25.0 and not as 25, and
  // an empty title is sent as "" rather than left out.
  const Case cases[] = {
      {[](Core& c) { c.save(); }, "save", "{}"},
      {[](Core& c) { c.sessionExists(QStringLiteral("Concert")); }, "sessionExists", R"({"title":"Concert"})"},
      {[](Core& c) { c.saveAs(QStringLiteral("Концерт")); }, "saveAs", R"({"title":"Концерт"})"},
      {[](Core& c) { c.newSession({}); }, "newSession", R"({"title":""})"},
      {[](Core& c) { c.openSession(QStringLiteral("/s/a.qvl")); }, "openSession", R"({"path":"/s/a.qvl"})"},
      {[](Core& c) { c.restoreAutoSave(); }, "restoreAutoSave", "{}"},
      {[](Core& c) { c.setDeviceEnabled(2, false); }, "setDeviceEnabled", R"({"index":2,"on":false})"},
      {[](Core& c) { c.renameDevice(1, QStringLiteral("A 1")); }, "renameDevice", R"({"index":1,"label":"A 1"})"},
      {[](Core& c) { c.removeDevice(0); }, "removeDevice", R"({"index":0})"},
      {[](Core& c) { c.clearDevices(); }, "clearDevices", "{}"},
      {[](Core& c) { c.reset(); }, "reset", "{}"},
      {[](Core& c) { c.rememberFolder(QStringLiteral("media"), QStringLiteral("/m/day 1")); }, "rememberFolder",
       R"({"kind":"media","path":"/m/day 1"})"},
      {[](Core& c) { c.rememberFile(QStringLiteral("xml"), QStringLiteral("/x/t.xml")); }, "rememberFile",
       R"({"kind":"xml","path":"/x/t.xml"})"},
      {[](Core& c) { c.importXmlAsDevices(QStringLiteral("/x/t.xml")); }, "importXmlAsDevices",
       R"({"path":"/x/t.xml"})"},
      {[](Core& c) { c.start(); }, "start", "{}"},
      {[](Core& c) { c.cancel(); }, "cancel", "{}"},
      {[](Core& c) { c.setCurrentRecorder(1); }, "setCurrentRecorder", R"({"index":1})"},
      {[](Core& c) { c.autoAll(); }, "autoAll", "{}"},
      {[](Core& c) { c.chooseCandidate(3, 2); }, "chooseCandidate", R"({"k":2,"row":3})"},
      {[](Core& c) { c.undoMove(3); }, "undoMove", R"({"row":3})"},
      {[](Core& c) { c.nudgeClip(3, -0.04); }, "nudgeClip", R"({"row":3,"seconds":-0.04})"},
      {[](Core& c) { c.nudgeClip(0, 1.0); }, "nudgeClip", R"({"row":0,"seconds":1.0})"},
      {[](Core& c) { c.setClipPosition(3, QStringLiteral("1:02.500")); }, "setClipPosition",
       R"({"row":3,"text":"1:02.500"})"},
      {[](Core& c) { c.setFrameRate(25.0); }, "setFrameRate", R"({"fps":25.0})"},
      {[](Core& c) { c.setFrameRate(29.97); }, "setFrameRate", R"({"fps":29.97})"},
      {[](Core& c) { c.setParkUnsynced(false); }, "setParkUnsynced", R"({"on":false})"},
      {[](Core& c) { c.suggestedExportName(QStringLiteral("csv")); }, "suggestedExportName", R"({"format":"csv"})"},
      {[](Core& c) { c.exportFolder(); }, "exportFolder", "{}"},
      {[](Core& c) { c.saveTable(QStringLiteral("/r/report.csv")); }, "saveTable", R"({"path":"/r/report.csv"})"},
      {[](Core& c) { c.exportTo(QStringLiteral("premiere"), QStringLiteral("/e/t.xml")); }, "exportTo",
       R"({"format":"premiere","path":"/e/t.xml"})"},
      {[](Core& c) { c.clearCache(); }, "clearCache", "{}"},
      {[](Core& c) { c.resetSettings(); }, "resetSettings", "{}"},
      {[](Core& c) { c.setSetting(&AppSettings::language, QStringLiteral("ru")); }, "setSettings",
       R"({"language":"ru"})"},
      {[](Core& c) { c.setSetting(&AppSettings::soundOnFinish, false); }, "setSettings", R"({"soundOnFinish":false})"},
      {[](Core& c) { c.setSetting(&AppSettings::soundOnClick, false); }, "setSettings", R"({"soundOnClick":false})"},
      {[](Core& c) { c.setSetting(&AppSettings::notifyOnFinish, false); }, "setSettings",
       R"({"notifyOnFinish":false})"},
      {[](Core& c) { c.setSetting(&AppSettings::threads, 3); }, "setSettings", R"({"threads":3})"},
      {[](Core& c) { c.setSetting(&AppSettings::positionFormat, QStringLiteral("timecode")); }, "setSettings",
       R"({"positionFormat":"timecode"})"},
      {[](Core& c) { c.setSetting(&AppSettings::defaultFps, 25.0); }, "setSettings", R"({"defaultFps":25.0})"},
      {[](Core& c) { c.setSetting(&AppSettings::defaultFps, 23.976); }, "setSettings", R"({"defaultFps":23.976})"},
      {[](Core& c) { c.setSetting(&AppSettings::exportFolder, QString()); }, "setSettings", R"({"exportFolder":""})"},
      {[](Core& c) { c.setSetting(&AppSettings::exportName, QStringLiteral("{date} {session}")); }, "setSettings",
       R"({"exportName":"{date} {session}"})"},
      {[](Core& c) { c.setSetting(&AppSettings::openAfterExport, QStringLiteral("resolve")); }, "setSettings",
       R"({"openAfterExport":"resolve"})"},
      {[](Core& c) { c.setSetting(&AppSettings::parkUnsynced, false); }, "setSettings", R"({"parkUnsynced":false})"},
      {[](Core& c) { c.setSetting(&AppSettings::autoSave, false); }, "setSettings", R"({"autoSave":false})"},
      {[](Core& c) { c.setSetting(&AppSettings::checkUpdates, false); }, "setSettings", R"({"checkUpdates":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    // A new harness per case makes the first recorded command the one this case sent.
    TextHarness h;
    c.call(*h.core);
    // Stops the test here when nothing was sent, because front() on an empty vector is undefined.
    ASSERT_FALSE(h.engine->sent.empty());
    EXPECT_EQ(h.engine->sent.front(), std::make_pair(c.name, c.args));
    // A setting re-reads the state after it; every other command is sent alone.
    if (c.name != "setSettings") EXPECT_EQ(h.engine->sent.size(), 1u);
  }
}

// Each setting written under its key comes back under the same key in the settings the engine
// replies with, and changes nothing else.
TEST(CoreCommands, EverySettingComesBackAloneUnderItsKey) {
  // A change made through the bridge, paired with the same change made directly on a settings
  // value.
  struct Case {
    std::function<void(Core&)> set;
    std::function<void(AppSettings&)> expect;
  };
  // Builds both halves from one member pointer and one value, so they cannot drift apart. For
  // threads and 3, set calls core.setSetting(&AppSettings::threads, 3) and expect does s.threads =
  // 3. Both lambdas capture by copy because they outlive this call.
  const auto change = [](auto field, auto value) {
    return Case{[=](Core& core) { core.setSetting(field, value); }, [=](AppSettings& s) { s.*field = value; }};
  };
  const Case cases[] = {
      change(&AppSettings::language, QStringLiteral("ru")),
      change(&AppSettings::soundOnFinish, false),
      change(&AppSettings::soundOnClick, false),
      change(&AppSettings::notifyOnFinish, false),
      change(&AppSettings::threads, int64_t{3}),
      change(&AppSettings::positionFormat, QStringLiteral("seconds")),
      change(&AppSettings::defaultFps, 29.97),
      change(&AppSettings::exportFolder, QStringLiteral("/media/out")),
      change(&AppSettings::exportName, QStringLiteral("{session} {date}")),
      change(&AppSettings::openAfterExport, QStringLiteral("premiere")),
      change(&AppSettings::parkUnsynced, false),
      change(&AppSettings::autoSave, false),
      change(&AppSettings::checkUpdates, false),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Harness h;
    // Starts from the settings in force and alters one field, so the comparison of whole
    // structures below also catches a second setting that changed along with it.
    AppSettings expected = h.core->settings();
    cases[i].expect(expected);
    // The new value must differ from the one in force; otherwise the case would pass even if
    // setSetting did nothing. When a default changes, the value in the table may have to change
    // too.
    ASSERT_NE(expected, h.core->settings());
    cases[i].set(*h.core);
    // No settle is needed before this check: setSetting has re-read the settings from the engine
    // by the time it returns.
    EXPECT_EQ(h.core->settings(), expected);
  }
}

// A session, report or export command the engine refused during a run changed nothing there; the
// window says so, and a command done says nothing of the kind.
TEST(CoreCommands, ASessionCommandRefusedDuringARunIsTold) {
  // The name selects which scripted reply to replace, so it has to match the command that the call
  // sends.
  const struct {
    const char* name;
    std::function<void(Core&)> call;
  } cases[] = {
      {"saveAs", [](Core& c) { c.saveAs(QStringLiteral("Later")); }},
      {"newSession", [](Core& c) { c.newSession(QStringLiteral("New")); }},
      {"openSession", [](Core& c) { c.openSession(QStringLiteral("/s/a.qvl")); }},
      {"restoreAutoSave", [](Core& c) { c.restoreAutoSave(); }},
      {"saveTable", [](Core& c) { c.saveTable(QStringLiteral("/r/report.csv")); }},
      {"exportTo", [](Core& c) { c.exportTo(QStringLiteral("fcpxml"), QStringLiteral("/e/t.fcpxml")); }},
  };
  for (const auto& c : cases) {
    // Runs the same call with and without the refusal, so a bridge that always reported busy would
    // fail as well.
    for (const bool busy : {false, true}) {
      TextHarness h;
      // A refusal is recognised by the reason "busy" in the reply; the empty object carries no
      // reason and counts as done.
      h.engine->reply(c.name, busy ? nlohmann::json{{"reason", "busy"}} : nlohmann::json::object());
      c.call(*h.core);
      settle();
      // Comparing with busy checks both directions at once: the status must be this key after a
      // refusal and must be something else otherwise.
      EXPECT_EQ(h.core->status() == QLatin1String("m_busy_session"), busy) << c.name << ", busy " << busy;
      if (busy) EXPECT_FALSE(h.core->statusOk()) << c.name;
    }
  }
}

}  // namespace
}  // namespace qvl::shell::test
