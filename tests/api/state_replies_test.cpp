/*
 * Checks the JSON that the engine's commands return, both its form and its values as devices,
 * settings, results and sessions change. Reply text goes from the fixture's raw through
 * parseSorted, which holds the text to one spelling, and often on to expectShape, which compares
 * keys and types with the tables below. Commands within a test act on the state the earlier ones
 * left, so their order matters. Tests that need results without a run write the made-up session of
 * placedSession to a file and let the engine open it, then read positions back from disk with
 * storedPosition.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/engine_handle.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "engine_fixture.h"

namespace qvl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using api_replies = EngineFixture;

// The JSON types of the replies as a parser reads them back.
enum class Type { Bool, Int, Unsigned, Number, String, Array, Object };
using Shape = std::map<std::string, Type>;

// The parser stores a non-negative integer as unsigned and a negative one as signed. Int accepts
// both, Unsigned refuses negatives, and Number accepts floating point alone: 25.0 passes as
// Number, while a reply that wrote 25 would fail.
bool hasType(const json& value, Type type) {
  switch (type) {
    case Type::Bool:
      return value.is_boolean();
    case Type::Int:
      return value.is_number_integer();
    case Type::Unsigned:
      return value.is_number_unsigned();
    case Type::Number:
      return value.is_number_float();
    case Type::String:
      return value.is_string();
    case Type::Array:
      return value.is_array();
    case Type::Object:
      return value.is_object();
  }
  // Reached just for a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new enumerator lacks its case.
  return false;
}

// Compares the key sets whole, so an extra key fails as surely as a missing one, then checks the
// type of each key that is there. The fatal assertion leaves this function alone; the calling test
// goes on.
void expectShape(const json& object, const Shape& shape, const std::string& what) {
  ASSERT_TRUE(object.is_object()) << what;
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  std::set<std::string> wanted;
  for (const auto& [key, type] : shape) wanted.insert(key);
  EXPECT_EQ(keys, wanted) << what;
  for (const auto& [key, type] : shape) {
    // Indexing a const object by a key it lacks is not allowed in this library. A missing key has
    // already been reported by the set comparison, so it is skipped here.
    if (object.contains(key)) {
      EXPECT_TRUE(hasType(object[key], type)) << what << "." << key << " = " << object[key];
    }
  }
}

// The raw text is compact with its keys in byte order: exactly what the parser writes back.
json parseSorted(const std::string& text) {
  // Objects are kept sorted by key and dump writes no spaces, so a reply of {"b":1,"a":2} would
  // come back as {"a":2,"b":1} and fail. A mismatch does not stop the test: the parsed value is
  // still returned for the checks that follow.
  const json parsed = json::parse(text);
  EXPECT_EQ(parsed.dump(), text);
  return parsed;
}

// The full set of snapshot members, "ok" included. The test of all commands takes its key list
// from here too, so a member added to the reply has to be added in this one table.
const Shape kSnapshot = {
    {"state", Type::String},         {"busy", Type::Bool},         {"hasResult", Type::Bool},
    {"canStart", Type::Bool},        {"progress", Type::Number},   {"progressText", Type::String},
    {"timeText", Type::String},      {"recorders", Type::Array},   {"currentRecorder", Type::Int},
    {"counts", Type::Object},        {"warnings", Type::Array},    {"sessionName", Type::String},
    {"frameRate", Type::Number},     {"parkUnsynced", Type::Bool}, {"camerasOnly", Type::Bool},
    {"title", Type::String},         {"named", Type::Bool},        {"hasAutoSave", Type::Bool},
    {"devices", Type::Array},        {"cameraCount", Type::Int},   {"recorderCount", Type::Int},
    {"totalFiles", Type::Int},       {"unsavedEdits", Type::Bool}, {"handEdits", Type::Int},
    {"dataFolderInUse", Type::Bool}, {"ok", Type::Bool},
};
const Shape kCounts = {{"total", Type::Int}, {"placed", Type::Int}, {"review", Type::Int}, {"notFound", Type::Int}};
const Shape kDevice = {{"label", Type::String},  {"kind", Type::String},  {"fileCount", Type::Unsigned},
                       {"source", Type::String}, {"enabled", Type::Bool}, {"summary", Type::String}};
// "autoIndex" is Int rather than Unsigned because a row without candidates reports -1.
const Shape kRow = {{"fileName", Type::String},  {"path", Type::String},     {"camera", Type::String},
                    {"decision", Type::String},  {"category", Type::String}, {"position", Type::String},
                    {"duration", Type::String},  {"note", Type::String},     {"alternative", Type::String},
                    {"precision", Type::String}, {"drift", Type::String},    {"candidates", Type::Array},
                    {"chosen", Type::Bool},      {"edited", Type::Bool},     {"autoIndex", Type::Int}};
// Also the expected key list for "settings", "setSettings" and "resetSettings", which all answer
// with the whole set. "cacheBytes" must parse as unsigned, so a negative size would fail the
// check.
const Shape kSettings = {
    {"language", Type::String},    {"soundOnFinish", Type::Bool},
    {"soundOnClick", Type::Bool},  {"notifyOnFinish", Type::Bool},
    {"threads", Type::Int},        {"maxThreads", Type::Int},
    {"autoThreads", Type::Int},    {"positionFormat", Type::String},
    {"defaultFps", Type::Number},  {"exportFolder", Type::String},
    {"exportName", Type::String},  {"openAfterExport", Type::String},
    {"parkUnsynced", Type::Bool},  {"autoSave", Type::Bool},
    {"checkUpdates", Type::Bool},  {"lastExport", Type::String},
    {"cacheDir", Type::String},    {"logDir", Type::String},
    {"sessionsDir", Type::String}, {"cacheBytes", Type::Unsigned},
    {"cacheFiles", Type::Int},     {"ok", Type::Bool},
};
const Shape kSession = {{"title", Type::String},
                        {"path", Type::String},
                        {"modified", Type::Int},
                        {"devices", Type::Int},
                        {"clips", Type::Int}};

TEST_F(api_replies, SnapshotBeforeAnyRun) {
  const json s = parseSorted(raw("snapshot"));
  expectShape(s, kSnapshot, "snapshot");
  expectShape(s["counts"], kCounts, "counts");
  EXPECT_EQ(s["state"], "idle");
  EXPECT_EQ(s["hasResult"], false);
  EXPECT_EQ(s["busy"], false);
  EXPECT_EQ(s["canStart"], false);
  EXPECT_EQ(s["recorders"], json::array());
  // Whole objects are compared, and the library compares numbers by value, so the signed zeros
  // written here equal the unsigned ones the parser makes.
  EXPECT_EQ(s["counts"], json({{"total", 0}, {"placed", 0}, {"review", 0}, {"notFound", 0}}));
  EXPECT_EQ(s["timeText"], "");
  EXPECT_EQ(s["sessionName"], "");
  EXPECT_EQ(s["devices"], json::array());
  EXPECT_EQ(s["frameRate"], 25.0);
}

TEST_F(api_replies, DevicesAndWhenARunCanStart) {
  // One call for each file, so that each file becomes a device of its own.
  const auto addCamera = [this](const char* file) {
    call("addPaths", {{"kind", "camera"}, {"paths", json::array({fixture(file).string()})}});
  };
  addCamera("exporter_tc25_quiet_right.mov");
  json s = parseSorted(raw("snapshot"));
  EXPECT_EQ(s["canStart"], false);  // one camera, no recorder
  addCamera("mp4_h264_sowt_tc.mov");
  s = parseSorted(raw("snapshot"));
  EXPECT_EQ(s["canStart"], true);  // two cameras
  ASSERT_EQ(s["devices"].size(), 2u);
  for (const json& device : s["devices"]) expectShape(device, kDevice, "device");
  // Device indexes start at 0 and the automatic camera labels at V1, so index 1 is V2.
  EXPECT_EQ(s["devices"][1]["label"], "V2");
  EXPECT_EQ(s["devices"][1]["kind"], "camera");
  EXPECT_EQ(s["devices"][1]["fileCount"], 1);
  EXPECT_EQ(s["cameraCount"], 2);
  EXPECT_EQ(s["recorderCount"], 0);
  EXPECT_EQ(s["totalFiles"], 2);

  // Switches V2 off, which leaves one enabled camera and no recorder. The run is refused again,
  // although two cameras are still listed.
  call("setDeviceEnabled", {{"index", 1}, {"on", false}});
  EXPECT_EQ(call("snapshot")["canStart"], false);
  // A folder is given here instead of a file. It becomes a single device holding the two
  // recordings found in it, appended at index 2 after both cameras.
  call("addPaths", {{"kind", "recorder"}, {"paths", json::array({fixture("api_series").string()})}});
  s = call("snapshot");
  // V2 is still off at this point, so one enabled camera with one recorder is enough.
  EXPECT_EQ(s["canStart"], true);  // a camera and a recorder
  EXPECT_EQ(s["devices"][2]["kind"], "recorder");
  EXPECT_EQ(s["devices"][2]["fileCount"], 2);
  EXPECT_EQ(s["recorderCount"], 1);
}

TEST_F(api_replies, SettingsTextsAndSessions) {
  expectShape(parseSorted(raw("settings")), kSettings, "settings");

  const json texts = parseSorted(raw("texts"));
  EXPECT_EQ(texts["language"], "en");
  std::set<std::string> keys;  // one key of the table has two identical rows
  for (const auto& [key, text] : appcore::allTexts()) keys.insert(key);
  // The reply is an object, where a repeated key can appear once. The table's size has to be
  // counted through a set for the two numbers to agree.
  EXPECT_EQ(texts["texts"].size(), keys.size());
  EXPECT_EQ(texts["texts"]["upd_working"], "Contacting the server…");

  // A null template returns to the default; a string is not a thread count.
  json settings = call("setSettings", {{"exportName", "Mine"}, {"threads", 1}});
  EXPECT_EQ(settings["exportName"], "Mine");
  // One call carries a valid change and an unusable one. The template is reset while the text "4"
  // is passed over, so the thread count stays at the 1 set by the call before.
  settings = call("setSettings", {{"exportName", nullptr}, {"threads", "4"}});
  EXPECT_EQ(settings["exportName"], "Quorvel — {session}");
  EXPECT_EQ(settings["threads"], 1);
  settings = call("setSettings", {{"language", "ru"}});
  EXPECT_EQ(settings["exportName"], "Quorvel — {сессия}");  // the default follows the language
  EXPECT_EQ(call("texts")["language"], "ru");
  // Brings back the language as well as the numbers; the session checks below therefore run in
  // English.
  settings = call("resetSettings");
  EXPECT_EQ(settings["language"], "en");
  EXPECT_EQ(settings["threads"], 0);

  // Drops the events raised so far, so that the empty list expected below speaks for the two
  // refused saves alone.
  takeEvents();
  // A refusal is an ordinary answer: "ok" stays true, while "saved" and "reason" tell the caller
  // that a title is needed first.
  EXPECT_EQ(call("save"), json({{"saved", false}, {"reason", "untitled"}, {"ok", true}}));
  // A title made of spaces counts as no title, and nothing is stored under it: the list read below
  // holds just the one session.
  EXPECT_EQ(call("saveAs", {{"title", "   "}})["saved"], false);
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(call("saveAs", {{"title", "Concert"}})["saved"], true);
  const json sessions = parseSorted(raw("savedSessions"));
  ASSERT_EQ(sessions["sessions"].size(), 1u);
  expectShape(sessions["sessions"][0], kSession, "session");
  EXPECT_EQ(sessions["sessions"][0]["title"], "Concert");
  EXPECT_EQ(call("sessionExists", {{"title", "Concert"}})["exists"], true);
}

// Each key that "setSettings" takes changes its value alone, under the same key in the reply, and
// the next start reads it back from the stored file; "lastExport" is the export's to set.
TEST_F(api_replies, EachSettingChangesAloneAndOutlivesARestart) {
  // The baseline for every comparison in this test. It holds the read-only members too, such as
  // the folders and cache figures, so these must stay the same through changes and restarts.
  const json defaults = call("settings");
  const std::pair<const char*, json> changes[] = {
      {"language", "ru"},
      {"soundOnFinish", false},
      {"soundOnClick", false},
      {"notifyOnFinish", false},
      {"threads", 1},
      {"positionFormat", "seconds"},
      {"defaultFps", 29.97},
      {"exportFolder", "/Видео/Экспорт"},
      {"exportName", "{date} {session}"},
      {"openAfterExport", "resolve"},
      {"parkUnsynced", false},
      {"autoSave", false},
      {"checkUpdates", false},
  };
  for (const auto& [key, value] : changes) {
    SCOPED_TRACE(key);
    // Starts from the defaults each time and alters one key, so a setting that disturbs another
    // shows up as a difference in the whole object.
    json expected = defaults;
    expected[key] = value;
    if (expected["language"] == "ru") expected["exportName"] = "Quorvel — {сессия}";  // the default follows
    // Guards the table above: a value equal to the default would let the checks pass even if the
    // command did nothing.
    ASSERT_NE(expected, defaults);
    EXPECT_EQ(call("setSettings", {{key, value}}), expected);
    // The first engine has to go before the second starts on the same folder, so that the values
    // can come from nowhere but the stored file. The new handle goes into the fixture's own
    // member, which TearDown destroys. No listener is set on it, and this test reads no events.
    qvl_app_destroy(app);
    app = qvl_app_create(dir.path().c_str(), nullptr);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(call("settings"), expected);
    // Returns to the defaults, because the next round and the last check both compare against
    // them.
    call("resetSettings");
  }
  EXPECT_EQ(call("setSettings", {{"lastExport", "premiere"}}), defaults);
}

TEST_F(api_replies, ImportedTimelineRows) {
  // A real file, so the first clip of the timeline can be found on disk. The second clip names a
  // path that does not exist, which gives one row of each outcome.
  const fs::path media = fixture("exporter_tc25_quiet_right.mov");
  const fs::path xml = dir.path() / "cut.fcpxml";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before the import reads it.
  std::ofstream(xml)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>"
         "<format id=\"r1\" frameDuration=\"1/25s\"/>"
         "<asset id=\"a\" name=\"A\" src=\"file://" +
             media.string() +
             "\" hasVideo=\"1\" hasAudio=\"1\"/>"
             "<asset id=\"m\" name=\"M\" src=\"file:///nowhere/missing.mov\" hasVideo=\"1\"/>"
             "</resources><library><event name=\"Day\"><project name=\"Cut\"><sequence format=\"r1\"><spine>"
             "<asset-clip ref=\"a\" offset=\"0s\" duration=\"2s\"/><asset-clip ref=\"m\" offset=\"2s\" "
             "duration=\"2s\"/>"
             "</spine></sequence></project></event></library></fcpxml>";
  call("importXml", {{"path", xml.string()}});
  const json s = call("snapshot");
  EXPECT_EQ(s["state"], "imported");
  EXPECT_EQ(s["hasResult"], true);
  EXPECT_EQ(s["recorders"], json::array());
  // An existing file counts as placed ("info"), a missing one as not found ("none").
  EXPECT_EQ(s["counts"], json({{"total", 2}, {"placed", 1}, {"review", 0}, {"notFound", 1}}));

  const json rows = parseSorted(raw("rows"));
  ASSERT_EQ(rows["rows"].size(), 2u);
  for (const json& row : rows["rows"]) expectShape(row, kRow, "row");
  EXPECT_EQ(rows["rows"][0]["decision"], "imported");
  EXPECT_EQ(rows["rows"][0]["category"], "info");
  EXPECT_EQ(rows["rows"][1]["category"], "none");
  // An imported row was never matched against a recording, so it has no candidates, and -1 stands
  // for no automatic choice.
  EXPECT_EQ(rows["rows"][0]["candidates"], json::array());
  EXPECT_EQ(rows["rows"][0]["autoIndex"], -1);
}

// Every command of the protocol answers an empty argument object with its reply members.
TEST_F(api_replies, EveryCommandAnswersWithItsMembers) {
  // Built from the shape table rather than typed again, so the two lists cannot drift apart.
  const std::vector<std::string> settingsKeys = [] {
    std::vector<std::string> keys;
    for (const auto& [key, type] : kSettings) keys.push_back(key);
    return keys;
  }();
  const std::vector<std::string> snapshotKeys = [] {
    std::vector<std::string> keys;
    for (const auto& [key, type] : kSnapshot) keys.push_back(key);
    return keys;
  }();
  const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
      {"snapshot", snapshotKeys},
      {"rows", {"rows"}},
      {"texts", {"language", "texts"}},
      {"settings", settingsKeys},
      {"setSettings", settingsKeys},
      {"resetSettings", settingsKeys},
      {"clearCache", {"bytes", "files"}},
      {"lastFolder", {"path"}},
      {"rememberFile", {}},
      {"rememberFolder", {}},
      {"addPaths", {}},
      {"removeDevice", {}},
      {"setDeviceEnabled", {}},
      {"renameDevice", {"renamed"}},
      {"deviceFiles", {"files"}},
      {"clearDevices", {"cleared"}},
      {"importXmlAsDevices", {}},
      {"importXml", {}},
      {"start", {"started"}},
      {"cancel", {}},
      {"setCurrentRecorder", {}},
      {"setFrameRate", {}},
      {"setParkUnsynced", {}},
      {"renderCandidate", {"path"}},
      {"chooseCandidate", {}},
      {"nudgeClip", {}},
      {"setClipPosition", {"accepted"}},
      {"canUndoMove", {"can"}},
      {"autoAll", {"count"}},
      {"undoMove", {}},
      {"exportTo", {"written", "openAfter"}},
      {"saveTable", {"written"}},
      {"suggestedExportName", {"name"}},
      {"exportFolder", {"path"}},
      {"newSession", {}},
      {"save", {"saved", "reason"}},
      {"saveAs", {"saved"}},
      {"sessionExists", {"exists"}},
      {"savedSessions", {"sessions"}},
      {"saveSession", {}},
      {"openSession", {}},
      {"restoreAutoSave", {}},
      {"reset", {}},
      {"updateRequest", {"url", "current", "enabled"}},
      {"updateResponse", {"current", "available", "message"}},
      {"mediaBackend", {"name"}},
  };
  // Makes a change to the list deliberate: adding or dropping a command here also means changing
  // this number.
  EXPECT_EQ(commands.size(), 46u);
  for (const auto& [name, members] : commands) {
    // All commands run in list order on one engine, each meeting whatever state the ones before it
    // left. With no arguments given, they must still answer in full instead of failing.
    const json reply = parseSorted(raw(name, "{}"));
    std::set<std::string> keys;
    for (const auto& [key, value] : reply.items()) keys.insert(key);
    std::set<std::string> wanted(members.begin(), members.end());
    // Added for every command, so the list above can leave it out. The settings and snapshot lists
    // already hold it, which does no harm in a set.
    wanted.insert("ok");
    EXPECT_EQ(keys, wanted) << name << ": " << reply;
    EXPECT_EQ(reply["ok"], true) << name;
  }
}

// The engine has no results and no devices here, so row 0 is as far out of range as row -1, and so
// is device 5. Each command answers with its own negative value and "ok" true.
TEST_F(api_replies, ReviewCommandsRefuseBadRowsQuietly) {
  const struct {
    const char* name;
    json args;
    json reply;
  } cases[] = {
      {"canUndoMove", {{"row", -1}}, {{"can", false}, {"ok", true}}},
      {"setClipPosition", {{"row", 0}, {"text", "1:00"}}, {{"accepted", false}, {"ok", true}}},
      {"renderCandidate", {{"row", 0}, {"k", 0}}, {{"path", ""}, {"ok", true}}},
      {"autoAll", json::object(), {{"count", 0}, {"ok", true}}},
      {"renameDevice", {{"index", 5}, {"label", "X"}}, {{"renamed", false}, {"ok", true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.name, c.args), c.reply) << c.name;
}

TEST_F(api_replies, RenamingToATakenNameIsRefusedWithAMessage) {
  for (const char* camera : {"exporter_tc25_quiet_right.mov", "mp4_h264_sowt_tc.mov"}) {
    call("addPaths", {{"kind", "camera"}, {"paths", json::array({fixture(camera).string()})}});
  }
  // Clears what adding the cameras raised, since the event list below is compared exactly.
  takeEvents();
  // The two cameras were labelled V1 and V2 as they were added, so this asks for V2 to take the
  // first one's name.
  EXPECT_EQ(call("renameDevice", {{"index", 1}, {"label", "V1"}})["renamed"], false);
  // The devices event follows the message even though nothing was renamed. Both the events and
  // their order are part of what is checked.
  EXPECT_EQ(takeCodes(), (std::vector<int>{QVL_EVENT_MESSAGE, QVL_EVENT_DEVICES_CHANGED}));
  // Spaces around a label are trimmed before it is stored: "  Wide  " is read back as "Wide".
  EXPECT_EQ(call("renameDevice", {{"index", 1}, {"label", "  Wide  "}})["renamed"], true);
  EXPECT_EQ(call("snapshot")["devices"][1]["label"], "Wide");
}

// Loose files are one device whose source is stored as one word for every language, so a session
// reads alike in both; the user reads it in the interface language, in the snapshot and in the
// message that the files are listed already.
TEST_F(api_replies, LooseFilesReadInTheInterfaceLanguage) {
  const json paths = json::array({fixture("api_series/ZOOM0001_Tr1.WAV").string()});
  call("addPaths", {{"kind", "recorder"}, {"paths", paths}});
  struct Case {
    const char* language;
    const char* source;
    const char* message;
  };
  for (const Case& c : {Case{"en", "files", "Already in the device list: files"},
                        Case{"ru", "файлы", "Уже в списке устройств: файлы"}}) {
    SCOPED_TRACE(c.language);
    call("setSettings", {{"language", c.language}});
    EXPECT_EQ(call("snapshot")["devices"][0]["source"], c.source);
    // Forgets the events of the language change, so that the messages gathered next come from
    // adding the same file again.
    takeEvents();
    call("addPaths", {{"kind", "recorder"}, {"paths", paths}});
    std::vector<std::string> messages;
    for (const RecordedEvent& e : takeEvents())
      if (e.event == QVL_EVENT_MESSAGE) messages.push_back(e.text);
    // Exactly one message is expected, in the language set just above; other kinds of event are
    // ignored.
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }

  // The session is saved with the interface in English, yet the stored word is the Russian one.
  // That shows the file does not depend on the language in use.
  call("setSettings", {{"language", "en"}});
  const fs::path file = dir.path() / "loose.qvl";
  call("saveSession", {{"path", file.string()}});
  const std::optional<appcore::SessionFileData> stored = appcore::readSessionFile(file, nullptr);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->devices.at(0).source, "файлы");
}

// One run of one clip placed at 10 s on a recorder file, with its two devices.
appcore::SessionFileData placedSession() {
  // The labels tie the parts together: the clip carries the camera's V1 and the run carries the
  // recorder's A1. The 10 s position is the base for the numbers in the tests below, where a nudge
  // of 1 s gives 11.
  appcore::SessionFileData content;
  content.devices = {{"V1", true, {"/media/C0001.MP4"}, "media", true},
                     {"A1", false, {"/media/ZOOM.WAV"}, "media", true}};
  session::SessionResult result;
  result.ok = true;
  session::ReferenceFile reference;
  reference.path = "/media/ZOOM.WAV";
  reference.name = "ZOOM.WAV";
  reference.duration = 600;
  reference.start = 0.0;
  result.references.push_back(reference);
  session::ClipRun clip;
  clip.path = "/media/C0001.MP4";
  clip.label = "V1";
  clip.duration = 30;
  clip.placement.decision = sync::PlacementDecision::placed;
  clip.placement.devicePosition = 10.0;
  result.clips.push_back(clip);
  content.runs.push_back({"A1", result});
  return content;
}

// Reads the file itself instead of asking the engine, so it tells what was really written. It
// gives -1 for an unreadable file, a file without runs or a clip without a position, a value no
// test here expects. A run without clips would throw from at(0).
double storedPosition(const fs::path& file) {
  const std::optional<appcore::SessionFileData> stored = appcore::readSessionFile(file, nullptr);
  return stored && !stored->runs.empty() ? stored->runs[0].result.clips.at(0).placement.devicePosition.value_or(-1)
                                         : -1;
}

// A run and Clear leave results holding hand edits alone unless told to replace them, and say how
// many there are, for the question the window asks.
TEST_F(api_replies, StartAndClearKeepHandEditsUnlessTold) {
  const fs::path named = dir.path() / "Gig.qvl";
  ASSERT_TRUE(appcore::writeSessionFile(named, placedSession(), nullptr));
  call("openSession", {{"path", named.string()}});
  // The position in the file came from automatic placement, so it does not count as a hand edit
  // until the nudge below.
  EXPECT_EQ(call("snapshot")["handEdits"], 0);
  call("nudgeClip", {{"row", 0}, {"seconds", 1.0}});
  EXPECT_EQ(call("snapshot")["handEdits"], 1);
  takeEvents();

  // The refusal adds "handEdits" to the reply. When the command is carried out, as with
  // "replaceHandEdits" below, the key is absent.
  EXPECT_EQ(call("start"), (json{{"ok", true}, {"started", false}, {"handEdits", 1}}));
  EXPECT_EQ(call("clearDevices"), (json{{"ok", true}, {"cleared", false}, {"handEdits", 1}}));
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(call("snapshot")["devices"].size(), 2u);
  EXPECT_EQ(call("snapshot")["state"], "done");
  // The nudge lives in memory and the named file has not been saved, so it still holds the
  // original position.
  EXPECT_EQ(storedPosition(named), 10.0);

  EXPECT_EQ(call("clearDevices", {{"replaceHandEdits", true}}), (json{{"ok", true}, {"cleared", true}}));
  EXPECT_TRUE(call("snapshot")["devices"].empty());
}

// The question before quitting rests on "unsavedEdits": a named session's hand edits and renames
// that its file lacks. An unnamed session has only the autosave, which each edit keeps current.
TEST_F(api_replies, UnsavedEditsOfANamedSession) {
  const auto unsaved = [&] { return call("snapshot")["unsavedEdits"].get<bool>(); };
  const fs::path autoSave = dir.path() / "sessions" / "last.qvl";
  const fs::path named = dir.path() / "Gig.qvl";
  ASSERT_TRUE(appcore::writeSessionFile(autoSave, placedSession(), nullptr));
  ASSERT_TRUE(appcore::writeSessionFile(named, placedSession(), nullptr));
  // Both files were put on disk behind the engine's back. Nothing has been opened yet, so there is
  // nothing to lose.
  EXPECT_FALSE(unsaved());

  call("restoreAutoSave");
  call("nudgeClip", {{"row", 0}, {"seconds", 1.0}});
  EXPECT_FALSE(unsaved());     // unnamed
  // Without this wait the file could still hold the old 10 s when it is read on the next line.
  app->core->flushAutoSave();  // written beside the commands
  EXPECT_EQ(storedPosition(autoSave), 11.0);

  call("openSession", {{"path", named.string()}});
  EXPECT_FALSE(unsaved());
  call("nudgeClip", {{"row", 0}, {"seconds", 1.0}});
  EXPECT_TRUE(unsaved());
  // The edit reached the autosave but not the named file, and this gap is what "unsavedEdits"
  // reports. The explicit save below closes it and brings the named file to 11.
  EXPECT_EQ(storedPosition(named), 10.0);
  app->core->flushAutoSave();
  EXPECT_EQ(storedPosition(autoSave), 11.0);
  EXPECT_EQ(call("save")["saved"], true);
  EXPECT_FALSE(unsaved());
  EXPECT_EQ(storedPosition(named), 11.0);

  // The order matters: "undoMove" and "autoAll" each come after a "setClipPosition", so that there
  // is a hand position for them to act on.
  const struct {
    const char* name;
    json args;
  } edits[] = {
      {"renameDevice", {{"index", 0}, {"label", "Wide"}}},
      {"setClipPosition", {{"row", 0}, {"text", "0:20"}}},
      {"undoMove", {{"row", 0}}},
      {"setClipPosition", {{"row", 0}, {"text", "0:25"}}},
      {"autoAll", json::object()},
  };
  for (const auto& edit : edits) {
    call(edit.name, edit.args);
    EXPECT_TRUE(unsaved()) << edit.name;
    // Saving after each edit clears the flag, so the next edit has to raise it by itself.
    call("save");
    EXPECT_FALSE(unsaved()) << edit.name;
  }
  // Refused or empty edits change nothing.
  call("renameDevice", {{"index", 0}, {"label", "Wide"}});
  // The session has a single clip, so row 9 does not exist. The rename before it gives the label
  // the device already has.
  call("setClipPosition", {{"row", 9}, {"text", "1:00"}});
  EXPECT_FALSE(unsaved());

  call("setClipPosition", {{"row", 0}, {"text", "0:30"}});
  // Saving under a new title clears the flag just as a plain save does.
  EXPECT_EQ(call("saveAs", {{"title", "Other"}})["saved"], true);
  EXPECT_FALSE(unsaved());
  call("setClipPosition", {{"row", 0}, {"text", "0:40"}});
  // Opening another session or starting a new one leaves the pending edit behind, so the flag must
  // describe the new session and not the one just left.
  call("openSession", {{"path", named.string()}});
  EXPECT_FALSE(unsaved());
  call("setClipPosition", {{"row", 0}, {"text", "0:50"}});
  call("newSession", {{"title", "Fresh"}});
  EXPECT_FALSE(unsaved());
}

}  // namespace
}  // namespace qvl::test
