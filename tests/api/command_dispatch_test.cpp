/*
 * Pins down how commands given as JSON text are read, run and answered. The first tests call the
 * argument readers directly, the fixture's tests send whole commands to an engine and look at
 * replies, snapshots and events, and the last one runs the envelope over a small handler table of
 * its own. Replies are often compared as exact text, which works because nlohmann's json keeps
 * object keys sorted, so "error" comes before "ok". Tests that look for events first drain those
 * left by their own setup.
 */
#include "api/command_dispatch.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/argument_readers.h"
#include "engine_fixture.h"

namespace qvl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using api_dispatch = EngineFixture;

// The largest size_t, which is also what -1 becomes when converted to size_t. The index reader
// gives it for a missing or unusable index.
constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();

// Integers keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 2^64 - 1 gives -1.
// Fractions lose their decimals towards zero and must then fit, so 2147483647.9 passes and
// 2147483648.0 gives the default. The lowest value is written as -2147483647 - 1 because
// 2147483648 is no int literal.
TEST(api_dispatch_readers, IntReaderTakesOnlyWhatFits) {
  const struct {
    const char* args;
    int32_t expected;
  } cases[] = {
      {R"({"v":7})", 7},
      {R"({"v":-7})", -7},
      {R"({"v":true})", 1},
      {R"({"v":false})", 0},
      {R"({"v":2.9})", 2},
      {R"({"v":-2.9})", -2},
      {R"({"v":4294967297})", 1},
      {R"({"v":18446744073709551615})", -1},
      {R"({"v":2147483647.9})", 2147483647},
      {R"({"v":-2147483648.5})", -2147483647 - 1},
      // Out of range for 32 bits: the default, never an undefined conversion.
      {R"({"v":2147483648.0})", 42},
      {R"({"v":1e300})", 42},
      {R"({"v":-1e300})", 42},
      {R"({"v":"4"})", 42},
      {R"({"v":null})", 42},
      {R"({"w":1})", 42},
      {R"([1])", 42},
      {R"(5)", 42},
  };
  for (const auto& c : cases) EXPECT_EQ(api::arg_<int32_t>(json::parse(c.args), "v", 42), c.expected) << c.args;
}

// The integer -1 reaches kNoIndex by wrapping, the fractions by a range check. -0.5 is refused
// rather than cut to 0, which would pick the first device, while 3.7 is cut to 3.
TEST(api_dispatch_readers, IndexReaderWrapsIntegersAndRangeChecksFractions) {
  const struct {
    const char* args;
    size_t expected;
  } cases[] = {
      {R"({"index":3})", 3},
      {R"({"index":-1})", kNoIndex},
      {R"({"index":true})", 1},
      {R"({"index":3.7})", 3},
      {R"({"index":-0.5})", kNoIndex},
      {R"({"index":1e30})", kNoIndex},
      {R"({"index":-1e30})", kNoIndex},
      {R"({"index":"0"})", kNoIndex},
      {R"({})", kNoIndex},
      {R"({"index":null})", kNoIndex},
  };
  for (const auto& c : cases) EXPECT_EQ(api::indexArg(json::parse(c.args)), c.expected) << c.args;
}

// The number 1 is no bool: asking with both defaults shows that the default comes back, not a
// converted value. A double may be written as an integer, but true is not taken as 1.0.
TEST(api_dispatch_readers, OtherReadersAcceptOnlyTheirOwnType) {
  const json args = json::parse(R"({"b":1,"t":true,"d":3,"f":true,"s":5,"text":"x","path":"/a/b"})");
  EXPECT_TRUE(api::arg_<bool>(args, "b", true));
  EXPECT_FALSE(api::arg_<bool>(args, "b", false));
  EXPECT_TRUE(api::arg_<bool>(args, "t", false));
  EXPECT_EQ(api::arg_<double>(args, "d", 25.0), 3.0);
  EXPECT_EQ(api::arg_<double>(args, "f", 25.0), 25.0);
  EXPECT_EQ(api::arg_<std::string>(args, "s", "def"), "def");
  EXPECT_EQ(api::arg_<std::string>(args, "text", "def"), "x");
  EXPECT_EQ(api::pathArg(args), fs::path("/a/b"));
  EXPECT_EQ(api::pathArg(json::array()), fs::path());
}

TEST_F(api_dispatch, EnvelopeFailuresHaveExactTexts) {
  char* reply = qvl_app_command(nullptr, "snapshot", nullptr);
  EXPECT_STREQ(reply, R"({"error":"no application","ok":false})");
  qvl_free(reply);
  // A missing command name gets the same answer as a missing application.
  reply = qvl_app_command(app, nullptr, nullptr);
  EXPECT_STREQ(reply, R"({"error":"no application","ok":false})");
  qvl_free(reply);

  EXPECT_EQ(raw("Snapshot"), R"({"error":"unknown command Snapshot","ok":false})");
  // A refused command raises nothing.
  EXPECT_TRUE(takeEvents().empty());
}

// Arguments that cannot be read are refused with a sentence of the program's own in the
// interface language, naming the byte where reading stopped; no handler runs.
TEST_F(api_dispatch, UnreadableArgumentsAreRefusedInTheInterfaceLanguage) {
  struct Case {
    const char* args;
    const char* english;
    const char* russian;
  };
  // Bytes count from 1, and the end of the text counts as the byte after the last: "{" alone fails
  // at 2. In {"fps":} the closing brace is byte 8. "fps=30" fails at 2, since f could still begin
  // false but p cannot follow it. 1e400 is well formed but exceeds a double, so its sentence names
  // no byte.
  const Case cases[] = {
      {"{", "The command's arguments are not valid JSON (at byte 2)", "Аргументы команды — некорректный JSON (байт 2)"},
      {"{} // comment", "The command's arguments are not valid JSON (at byte 4)",
       "Аргументы команды — некорректный JSON (байт 4)"},
      {R"({"fps":})", "The command's arguments are not valid JSON (at byte 8)",
       "Аргументы команды — некорректный JSON (байт 8)"},
      {"{\"fps\xff\":30}", "The command's arguments are not valid JSON (at byte 6)",
       "Аргументы команды — некорректный JSON (байт 6)"},
      {"fps=30", "The command's arguments are not valid JSON (at byte 2)",
       "Аргументы команды — некорректный JSON (байт 2)"},
      {R"({"fps":1e400})", "The command's arguments hold a number too large to be read",
       "В аргументах команды число, слишком большое для чтения"},
  };
  for (const char* language : {"en", "ru"}) {
    ASSERT_EQ(call("setSettings", {{"language", language}})["language"], language);
    // A rate other than the default of 25: if a handler ran with default arguments after all, the
    // snapshot below would no longer say 30.
    call("setFrameRate", {{"fps", 30}});
    takeEvents();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.args);
      const std::string expected = std::string(language) == "ru" ? c.russian : c.english;
      EXPECT_EQ(raw("setFrameRate", c.args), json({{"ok", false}, {"error", expected}}).dump());
      EXPECT_EQ(raw("rows", c.args), json({{"ok", false}, {"error", expected}}).dump());
    }
    EXPECT_EQ(call("snapshot")["frameRate"], 30.0);
    EXPECT_TRUE(takeEvents().empty());
  }
}

TEST_F(api_dispatch, MissingOrForeignArgumentsTakeTheDefaults) {
  // The cast gives the list one element type; a bare nullptr beside string literals would leave it
  // undeducible.
  for (const char* args :
       {static_cast<const char*>(nullptr), "", "{}", "[]", "7", R"({"fps":true})", R"({"fps":null})"}) {
    // Set to 30 before each case, so that the 25 seen afterwards must come from this case's
    // default.
    EXPECT_EQ(raw("setFrameRate", R"({"fps":30})"), R"({"ok":true})");
    EXPECT_EQ(raw("setFrameRate", args), R"({"ok":true})");
    EXPECT_EQ(call("snapshot")["frameRate"], 25.0) << (args ? args : "NULL");
  }
  EXPECT_EQ(raw("setFrameRate", R"({"fps":30})"), R"({"ok":true})");
  // A readable rate of 300 is not replaced by the default: the command still answers ok, and the
  // rate stays at 30.
  EXPECT_EQ(raw("setFrameRate", R"({"fps":300})"), R"({"ok":true})");
  EXPECT_EQ(call("snapshot")["frameRate"], 30.0);
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(api_dispatch, DeviceIndicesOutOfRangeChangeNothing) {
  const fs::path folder = fixture("api_series");
  // The entries 5 and null in the path list are not strings; they are passed over and the folder
  // is still added.
  EXPECT_EQ(call("addPaths", {{"kind", "recorder"}, {"paths", json::array({folder.string(), 5, nullptr})}})["ok"],
            true);
  takeEvents();

  // Without an index nothing is removed, yet the command answers ok and still raises the device
  // list event.
  EXPECT_EQ(raw("removeDevice", "{}"), R"({"ok":true})");
  EXPECT_EQ(takeCodes(), std::vector<int>{QVL_EVENT_DEVICES_CHANGED});
  EXPECT_EQ(call("snapshot")["devices"].size(), 1u);

  // Switched off first, so that the true after the next command can only come from its default.
  call("setDeviceEnabled", {{"index", 0}, {"on", false}});
  EXPECT_EQ(call("snapshot")["devices"][0]["enabled"], false);
  call("setDeviceEnabled", {{"index", 0}, {"on", 1}});  // not a boolean: the default, true
  EXPECT_EQ(call("snapshot")["devices"][0]["enabled"], true);

  for (const char* args : {R"({"index":99})", R"({"index":-1})", R"({"index":1e30})", R"({"index":-0.5})", "{}"}) {
    EXPECT_EQ(raw("deviceFiles", args), R"({"files":[],"ok":true})") << args;
  }
  // 0.9 is cut to 0 and so names the first device, unlike -0.5 above.
  const json files = call("deviceFiles", {{"index", 0.9}})["files"];
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(fs::path(files[0].get<std::string>()).filename(), "ZOOM0001_Tr1.WAV");
}

TEST_F(api_dispatch, FileNamesThatAreNotUtf8ArriveWithReplacementCharacters) {
  const fs::path folder = dir.path() / "media";
  fs::create_directories(folder);
  // The bytes FF and FE occur in no valid UTF-8. Each one is replaced separately, so the name
  // comes back with two U+FFFD characters, EF BF BD each.
  fs::copy_file(fixture("api_series/ZOOM0001_Tr1.WAV"), folder / "take\xff\xfe.wav");
  call("addPaths", {{"kind", "recorder"}, {"paths", json::array({folder.string()})}});

  const std::string reply = raw("deviceFiles", R"({"index":0})");
  const json parsed = json::parse(reply);  // throws on invalid UTF-8
  EXPECT_EQ(parsed["ok"], true);
  ASSERT_EQ(parsed["files"].size(), 1u);
  EXPECT_EQ(fs::path(parsed["files"][0].get<std::string>()).filename(), "take\xEF\xBF\xBD\xEF\xBF\xBD.wav");
}

// The envelope, with a table of its own: results that are not objects are wrapped, a handler's
// "ok" is overwritten, and whatever a handler throws becomes an error reply.
const api::HandlerTable& probeTable() {
  static const api::HandlerTable table = {
      {"number", [](appcore::AppCore&, const json&) -> json { return 5; }},
      {"text", [](appcore::AppCore&, const json&) -> json { return "t"; }},
      {"claimsFailure",
       [](appcore::AppCore&, const json&) -> json {
         // A braced list of pairs that start with a string becomes a JSON object, so this result
         // is not wrapped under "value" as the number and the text are.
         return {{"ok", false}};
       }},
      {"throwsStd", [](appcore::AppCore&, const json&) -> json { throw std::runtime_error("disk on fire"); }},
      {"throwsOther", [](appcore::AppCore&, const json&) -> json { throw 42; }},
  };
  return table;
}

TEST(api_dispatch_envelope, ResultsAreWrappedAndEveryExceptionIsCaught) {
  TempDir dir;
  appcore::AppCore core(dir.path(), {});
  const struct {
    const char* name;
    json expected;
  } cases[] = {
      {"number", {{"ok", true}, {"value", 5}}},
      {"text", {{"ok", true}, {"value", "t"}}},
      {"claimsFailure", {{"ok", true}}},
      {"throwsStd", {{"ok", false}, {"error", "disk on fire"}}},
      {"throwsOther", {{"ok", false}, {"error", "unknown error"}}},
  };
  // The int thrown by "throwsOther" is no std::exception and has no message to pass on, hence the
  // fixed "unknown error".
  for (const auto& c : cases) EXPECT_EQ(api::commandReply(&core, c.name, nullptr, probeTable), c.expected) << c.name;
}

}  // namespace
}  // namespace qvl::test
