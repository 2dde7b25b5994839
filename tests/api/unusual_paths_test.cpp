// Pipes, folders and failing writes where the engine expects its files, met through the C
// interface: every command returns at once with its failure told, and nothing is lost.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "appcore/text_table.h"
#include "engine_fixture.h"
#include "foundation/utf8.h"
#include "support/file_size_limit.h"
#include "support/named_pipe.h"

namespace qvl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using api_unusual_paths = EngineFixture;

constexpr int kMessage = 4, kFinished = 5, kSessionSaved = 7;

std::string pathText(const fs::path& path) { return path.string(); }

// A timeline of one clip that plays `url`.
void writeTimeline(const fs::path& file, const std::string& url) {
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // caller imports it. The url goes in unescaped and must hold no quote, ampersand or "<".
  std::ofstream(file) << "<fcpxml version=\"1.10\"><resources><format id=\"r1\" frameDuration=\"1/25s\"/>"
                         "<asset id=\"a\" name=\"A\" src=\""
                      << url
                      << "\" hasVideo=\"1\"/></resources>"
                         "<library><event name=\"Day\"><project name=\"Cut\"><sequence format=\"r1\"><spine>"
                         "<asset-clip ref=\"a\" offset=\"0s\" duration=\"2s\"/></spine></sequence></project>"
                         "</event></library></fcpxml>";
}

// Opening a pipe to read normally waits until someone opens it to write, so a command that simply
// opened the path would hang. That is why each call runs inside returnsPromptly.
TEST_F(api_unusual_paths, APipeInAFilesPlaceFailsEveryCommandAtOnce) {
  const fs::path pipe = dir.path() / "pipe.qvl";
  ASSERT_TRUE(makeNamedPipe(pipe));
  const std::string readFailure = pathText(pipe) + ": cannot read XML (File does not exist or is not a regular file)";
  struct Case {
    const char* command;
    int event;  // the event that tells of the failure
    std::string text;
  };
  const std::vector<Case> cases = {
      {"openSession", kFinished, "Could not open the file: " + pathText(pipe)},
      {"importXml", kFinished, readFailure},
      {"importXmlAsDevices", kFinished, readFailure},
      {"saveSession", kSessionSaved, "Could not write the file: " + pathText(pipe)},
      {"saveTable", kMessage, "Could not write the file: " + pathText(pipe)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Drops what earlier calls left behind, so that a failure found below belongs to this command.
    takeEvents();
    json reply;
    ASSERT_TRUE(returnsPromptly([&] { reply = call(c.command, {{"path", pathText(pipe)}}); }, pipe));
    // The "ok" of the reply stays true although the file failed. The failure is told by an event
    // whose ok is 0 and, in replies that have the member, by "written" being false.
    EXPECT_EQ(reply["ok"], true);
    const std::vector<RecordedEvent> events = takeEvents();
    if (reply.contains("written")) {
      EXPECT_EQ(reply["written"], false);
    }
    // Other events may come along with the failure, so the first one of the expected kind is
    // looked up instead of taking events[0].
    const auto told =
        std::find_if(events.begin(), events.end(), [&](const RecordedEvent& e) { return e.event == c.event; });
    ASSERT_NE(told, events.end());
    EXPECT_EQ(told->ok, 0);
    EXPECT_EQ(told->text, c.text);
    // A save that renamed a new file over the path would have replaced the pipe; it must still be
    // there after every command.
    EXPECT_TRUE(isNamedPipe(pipe));
  }
}

TEST_F(api_unusual_paths, AFolderInASessionFilesPlaceIsReportedAsUnopenable) {
  const fs::path folder = dir.path() / "Concert.qvl";
  fs::create_directories(folder);
  const fs::path autoSave = dir.path() / "sessions" / "last.qvl";
  // Clears the path first, since create_directories cannot make a folder where a file stands.
  fs::remove_all(autoSave);
  fs::create_directories(autoSave);
  struct Case {
    const char* command;
    fs::path path;
  };
  for (const Case& c : {Case{"openSession", folder}, Case{"restoreAutoSave", autoSave}}) {
    SCOPED_TRACE(c.command);
    takeEvents();
    EXPECT_EQ(call(c.command, {{"path", pathText(c.path)}}), json({{"ok", true}}));
    const std::vector<RecordedEvent> events = takeEvents();
    // Exactly one event: the failure is neither repeated nor followed by news of a loaded session.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, kFinished);
    EXPECT_EQ(events[0].ok, 0);
    EXPECT_EQ(events[0].text, "Could not open the file: " + pathText(c.path));
  }
}

// Settings that cannot be read give a start with the defaults; one that cannot be written tells
// the user and keeps the earlier values, in memory and on disk.
TEST(api_unusual_settings, AnUnreadableSettingsFileStartsWithTheDefaults) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    TempDir dir;
    const fs::path file = dir.path() / "settings.json";
    // The folder is given an entry because an empty one could be removed by a plain remove or
    // replaced by renaming another folder over it.
    if (pipe)
      ASSERT_TRUE(makeNamedPipe(file));
    else
      fs::create_directories(file / "inside");
    qvl_app* app = nullptr;
    // The settings file must be in its odd form before the engine is created, so this test makes
    // its own engine instead of using the fixture's. The creation itself is timed, since a read of
    // the pipe could block there.
    ASSERT_TRUE(returnsPromptly([&] { app = qvl_app_create(dir.path().c_str(), nullptr); }, file));
    ASSERT_NE(app, nullptr);
    char* reply = qvl_app_command(app, "settings", nullptr);
    const json settings = json::parse(reply);
    // The parsed json owns its data, so the reply can be freed before the values are checked.
    qvl_free(reply);
    EXPECT_EQ(settings["language"], "en");
    EXPECT_EQ(settings["threads"], 0);
    qvl_app_destroy(app);
  }
}

// A settings file that cannot be written holds the user back from no setting: each change is told
// (event 4, naming the file) and holds for this run, while the file keeps what it had, so the next
// start comes up with the earlier settings. Each way of failing also fails for root.
TEST_F(api_unusual_paths, SettingsThatCannotBeWrittenHoldForThisRun) {
  const fs::path file = dir.path() / "settings.json";
  const fs::path timelines = dir.path() / "Timelines";
  fs::create_directories(timelines / "Cut");
  struct Form {
    const char* what;
    std::function<void()> apply;  // makes the next writes fail
    std::function<void()> undo;
  };
  // Holds the limit from apply to undo: emplace puts it in force and reset ends it. An object
  // local to the apply lambda would be gone before the commands ran.
  std::optional<FileSizeLimit> full;
  std::string stored;
  // Captures by reference, so it writes the bytes stored in the current round. The remove_all must
  // come first: it clears a folder with its contents, and it removes a link itself, not the
  // target. Without it the stream would write through the link into /dev/full.
  const auto restore = [&] {
    fs::remove_all(file);
    std::ofstream(file, std::ios::binary) << stored;
  };
  // The first and last forms replace settings.json and so need restore. The size limit leaves the
  // file where it is, so its undo just lifts the limit, and the file must have kept its bytes by
  // itself.
  const std::vector<Form> forms = {
      {"a folder in the file's place",
       [&] {
         fs::remove(file);
         fs::create_directories(file / "inside");
       },
       restore},
      {"a full disk", [&] { full.emplace(16); }, [&] { full.reset(); }},
      {"a link to a full device",
       [&] {
         // The link cannot be made while the file exists. Opening /dev/full works, but writes to
         // it fail with "no space left on device", for root too.
         fs::remove(file);
         fs::create_symlink("/dev/full", file);
       },
       restore},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    ASSERT_EQ(call("setSettings", {{"exportName", "Day {date}"}, {"language", "en"}})["ok"], true);
    // Sets the folder back in every round, so that the later rememberFolder is a real change and
    // not a repeat of the round before.
    call("rememberFolder", {{"kind", "xml"}, {"path", "/"}});
    // Taken after both changes and before apply, so it holds "Day {date}" and English, the values
    // the next start must show.
    stored = fileBytes(file);
    takeEvents();
    form.apply();

    const json changed = call("setSettings", {{"exportName", "Wedding {date}"}, {"language", "ru"}});
    // Looked up after the language change, since tr is given no language. Both failure events must
    // match this text, including the one from the command that changed the language.
    const std::string failed = appcore::arg(appcore::tr("m_write_failed"), {pathText(file)});
    EXPECT_EQ(changed["exportName"], "Wedding {date}");
    EXPECT_EQ(changed["language"], "ru");
    EXPECT_EQ(call("settings")["language"], "ru");
    EXPECT_EQ(call("texts")["language"], "ru");
    call("rememberFolder", {{"kind", "xml"}, {"path", pathText(timelines / "Cut")}});
    // The answer is the parent of the remembered folder: Timelines/Cut was remembered, and
    // Timelines comes back.
    EXPECT_EQ(call("lastFolder", {{"kind", "xml"}})["path"], pathText(timelines));
    const std::vector<RecordedEvent> events = takeEvents();
    const auto told = std::count_if(events.begin(), events.end(), [&](const RecordedEvent& e) {
      return e.event == kMessage && e.ok == 0 && e.text == failed;
    });
    // One event from setSettings and one from rememberFolder. The reading commands in between add
    // none.
    EXPECT_EQ(told, 2);

    EXPECT_EQ(call("resetSettings")["language"], "en");
    EXPECT_EQ(call("texts")["language"], "en");
    // Applies to the full disk form. In the others the path is a folder or a link to a device, and
    // is_regular_file, which follows links, is false for both.
    if (fs::is_regular_file(file)) EXPECT_EQ(fileBytes(file), stored);
    // Must come before the second engine is created, as that one reads settings.json from the same
    // folder.
    form.undo();

    // The next start has what the file kept.
    qvl_app* again = qvl_app_create(dir.path().c_str(), nullptr);
    ASSERT_NE(again, nullptr);
    char* reply = qvl_app_command(again, "settings", nullptr);
    // "Wedding {date}" lived in the first engine's memory and never reached the file.
    EXPECT_EQ(json::parse(reply)["exportName"], "Day {date}");
    qvl_free(reply);
    qvl_app_destroy(again);
    ASSERT_EQ(call("setSettings", {{"language", "en"}})["ok"], true);
  }
}

TEST_F(api_unusual_paths, SettingsTextsHaveABound) {
  // The bound is inclusive: 4096 bytes are accepted, and the 4097 tried next are refused.
  const std::string longest(4096, 'x');
  EXPECT_EQ(call("setSettings", {{"exportName", longest}})["exportName"], longest);
  // The language is valid, but it is sent along with a text that is too long. It must stay "en",
  // which shows that a refused command applies none of its members.
  const json refused = call("setSettings", {{"exportFolder", longest + "/"}, {"language", "ru"}});
  EXPECT_EQ(refused, json({{"ok", false}, {"error", "exportFolder is longer than 4096 bytes"}}));
  EXPECT_EQ(call("settings")["language"], "en");

  const std::string longPath = "/" + longest;
  EXPECT_EQ(call("rememberFile", {{"kind", "media"}, {"path", longPath}}),
            json({{"ok", false}, {"error", "path is longer than 4096 bytes"}}));
  EXPECT_EQ(call("rememberFile", {{"kind", longest + "x"}, {"path", "/Media/a.mov"}}),
            json({{"ok", false}, {"error", "kind is longer than 4096 bytes"}}));
  // Kinds "0" to "63" fill the table exactly. All 64 fit, so the two calls refused above took no
  // place in it.
  for (int kind = 0; kind < 64; ++kind)
    ASSERT_EQ(call("rememberFolder", {{"kind", std::to_string(kind)}, {"path", pathText(dir.path())}})["ok"], true);
  EXPECT_EQ(call("rememberFolder", {{"kind", "one more"}, {"path", pathText(dir.path())}}),
            json({{"ok", false}, {"error", "no more than 64 panel kinds are remembered"}}));
  EXPECT_EQ(call("rememberFolder", {{"kind", "63"}, {"path", "/Media/CamB"}})["ok"], true);  // a known kind moves
  // One text of 4096 bytes and 64 short folder entries stay well below this, so the limits on
  // length and count together keep the file small.
  EXPECT_LT(fs::file_size(dir.path() / "settings.json"), 64u * 1024);
}

// Titles and device labels are bounded as settings texts are: a longer one is refused whole, so
// no reply or snapshot carries megabytes of it.
TEST_F(api_unusual_paths, TitlesAndLabelsHaveABound) {
  const std::string longest(4096, 'x');
  // Writes a single zero byte, so the file exists but holds no real sound. The device it gives is
  // the one at index 0 below.
  std::ofstream(dir.path() / "take1.wav").put('\0');
  ASSERT_EQ(call("addPaths", {{"paths", {pathText(dir.path() / "take1.wav")}}})["ok"], true);
  EXPECT_EQ(call("renameDevice", {{"index", 0}, {"label", longest}})["renamed"], true);
  EXPECT_EQ(call("newSession", {{"title", longest}})["ok"], true);
  EXPECT_EQ(call("snapshot")["title"], longest);

  struct Case {
    const char* command;
    json args;
    const char* error;
  } cases[] = {
      {"renameDevice", {{"index", 0}, {"label", longest + "y"}}, "label is longer than 4096 bytes"},
      {"newSession", {{"title", longest + "y"}}, "title is longer than 4096 bytes"},
      {"saveAs", {{"title", longest + "y"}}, "title is longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args), json({{"ok", false}, {"error", c.error}})) << c.command;
    // The old title must survive each refusal: a newSession that cleared the session before
    // checking its title would fail here.
    EXPECT_EQ(call("snapshot")["title"], longest) << c.command;
  }
}

// The report is UTF-8 text whatever bytes a timeline's file names hold.
TEST_F(api_unusual_paths, TheReportOfATimelineWithBrokenNamesIsUtf8) {
  const fs::path xml = dir.path() / "cut.fcpxml";
  // Decoded, %FF and %FE are bytes that no UTF-8 text may hold, and %00 is a zero byte that could
  // cut the name short.
  writeTimeline(xml, "file:///media/bad%FF%FE%00name.mov");
  call("importXml", {{"path", pathText(xml)}});
  const fs::path csv = dir.path() / "report.csv";
  ASSERT_EQ(call("saveTable", {{"path", pathText(csv)}})["written"], true);
  const std::string text = fileBytes(csv);
  // Text that is already valid must come back from validUtf8 unchanged, so equality shows that
  // nothing in the report needed repair.
  EXPECT_EQ(validUtf8(text), text);
  // A zero byte is valid UTF-8, so the check above would let it pass.
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // EF BF BD is the replacement character U+FFFD. Three bad bytes give three of them, and
  // "name.mov" after the zero byte is kept.
  EXPECT_NE(text.find("\"bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDname.mov\""), std::string::npos) << text;
}

}  // namespace
}  // namespace qvl::test
