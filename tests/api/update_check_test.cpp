/*
 * Checks how an update manifest becomes a verdict for the user, without any network. The first
 * tests call the version functions directly; the others send commands to the fixture's engine,
 * whose own version is 0.4.1. "updateRequest" names the address to fetch, and "updateResponse"
 * takes the HTTP status and body that a caller would have got from it. A reply either fails as a
 * command, when a member has the wrong type, or is ok and carries the verdict with a message. The
 * language setting of the engine decides the language of messages and notes.
 */
#include "api/update_check.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_fixture.h"
#include "foundation/logger.h"

namespace qvl::test {
namespace {

using nlohmann::json;
using api_update = EngineFixture;

// A dot calls for a number on each side, and a missing one counts as 0: "1." gives 1, 0 and "."
// gives 0, 0. Text that is empty or starts with a letter gives no numbers at all. A number too big
// for int64_t becomes its maximum, and reading goes on after it.
TEST(api_update_versions, NumbersAreReadUpToTheFirstOtherByte) {
  const struct {
    const char* text;
    std::vector<int64_t> numbers;
  } cases[] = {
      {"0.4.1", {0, 4, 1}},
      {"1.", {1, 0}},
      {"v0.5", {}},
      {"0.5-beta", {0, 5}},
      {"", {}},
      {".", {0, 0}},
      {"12", {12}},
      {"0.4.10", {0, 4, 10}},
      {"99999999999999999999.1", {std::numeric_limits<int64_t>::max(), 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(api::versionNumbers(c.text), c.numbers) << c.text;
}

TEST(api_update_versions, NumbersAreComparedNotText) {
  const struct {
    const char* manifest;
    int sign;  // of compareVersions(manifest, "0.4.1")
  } cases[] = {
      {"0.4.1", 0},    {"0.4.1.0", 0}, {"0.4", -1},    {"0.4.10", 1},  {"v0.5", -1},
      {"0.5-beta", 1}, {"1.", 1},      {"0.4.1.1", 1}, {"0.3.99", -1}, {"", -1},
  };
  for (const auto& c : cases) {
    const int result = api::compareVersions(c.manifest, "0.4.1");
    // Reduces the result to -1, 0 or 1, as the table fixes its sign and not its size.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.manifest;
  }
}

TEST_F(api_update, RequestNamesTheManifestOverHttps) {
  // Compares the raw text, so the order of members counts too; nlohmann::json writes object keys
  // sorted by default.
  EXPECT_EQ(raw("updateRequest"),
            R"({"current":"0.4.1","enabled":true,"ok":true,"url":"https://releases.quorvel.app/latest.json"})");
}

// For a newer version the address is "mac", else "page", else the built-in download page. Notes
// are read from an object keyed by language, so a plain text there gives empty notes and no error.
TEST_F(api_update, ResponsesGiveTheVerdict) {
  const std::string err = "Could not check for updates. Check the internet connection.";
  const std::string latest = "You have the latest version (0.4.1)";
  const struct {
    // A 304 gives the connection message even though its body names a newer version, and so does a
    // status of 0.
    int status;
    // With status 200, a body that is not JSON, is not an object or has a number as its version
    // gives the same message. Those replies have no "version" member.
    const char* body;
    json expected;  // without "ok"
  } cases[] = {
      {200,
       R"({"version":"0.4.1","mac":"https://x/q.dmg"})",
       {{"current", "0.4.1"}, {"available", false}, {"version", "0.4.1"}, {"message", latest}}},
      {200,
       R"({"version":"0.4.1.0"})",
       {{"current", "0.4.1"}, {"available", false}, {"version", "0.4.1.0"}, {"message", latest}}},
      {304, R"({"version":"0.5"})", {{"current", "0.4.1"}, {"available", false}, {"message", err}}},
      {0, "", {{"current", "0.4.1"}, {"available", false}, {"message", err}}},
      {200, "not json", {{"current", "0.4.1"}, {"available", false}, {"message", err}}},
      {200, R"(["0.5"])", {{"current", "0.4.1"}, {"available", false}, {"message", err}}},
      {200, R"({"version":0.5})", {{"current", "0.4.1"}, {"available", false}, {"message", err}}},
      {200,
       R"({"version":"0.5"})",
       {{"current", "0.4.1"},
        {"available", true},
        {"version", "0.5"},
        {"url", "https://quorvel.app/download"},
        {"notes", ""},
        {"message", "A new version 0.5 is available"}}},
      {200,
       R"({"version":"0.5","page":"https://p"})",
       {{"current", "0.4.1"},
        {"available", true},
        {"version", "0.5"},
        {"url", "https://p"},
        {"notes", ""},
        {"message", "A new version 0.5 is available"}}},
      {200,
       R"({"version":"0.5","page":"https://p","mac":"https://m","notes":"plain text"})",
       {{"current", "0.4.1"},
        {"available", true},
        {"version", "0.5"},
        {"url", "https://m"},
        {"notes", ""},
        {"message", "A new version 0.5 is available"}}},
      {200,
       R"({"version":"0.5","notes":{"en":"Faster","ru":"Быстрее"}})",
       {{"current", "0.4.1"},
        {"available", true},
        {"version", "0.5"},
        {"url", "https://quorvel.app/download"},
        {"notes", "Faster"},
        {"message", "A new version 0.5 is available"}}},
  };
  for (const auto& c : cases) {
    json reply = call("updateResponse", {{"status", c.status}, {"body", c.body}});
    // A failed check is still a command that worked: "ok" is true and the message tells of the
    // failure.
    EXPECT_EQ(reply.value("ok", false), true) << c.body;
    reply.erase("ok");
    // The whole object is compared, so a stray "url" or "notes" in a reply that offers nothing
    // fails the test.
    EXPECT_EQ(reply, c.expected) << c.status << " " << c.body;
  }
}

TEST_F(api_update, RussianInterfaceFallsBackToEnglishNotes) {
  call("setSettings", {{"language", "ru"}});
  const json reply =
      call("updateResponse", {{"status", 200}, {"body", R"({"version":"1.0","notes":{"en":"Faster"}})"}});
  EXPECT_EQ(reply["notes"], "Faster");
  EXPECT_EQ(reply["available"], true);
  // With both languages in the manifest the interface's own one wins; English is the fallback.
  const json own = call("updateResponse",
                        {{"status", 200}, {"body", R"({"version":"1.0","notes":{"en":"Faster","ru":"Быстрее"}})"}});
  EXPECT_EQ(own["notes"], "Быстрее");
}

// A wrongly typed address or notes entry is an error reply, not a verdict; "page" is read even
// when "mac" is there.
TEST_F(api_update, WronglyTypedMembersFailTheCommand) {
  // The last case is older than 0.4.1 and would offer nothing, yet its null "mac" fails the
  // command: types are checked whatever the versions say. For notes, the error names the inner
  // member, "en".
  const struct {
    const char* body;
    const char* member;
  } cases[] = {
      {R"({"version":"0.5","mac":null})", "mac"},
      {R"({"version":"0.5","page":5,"mac":"https://m"})", "page"},
      {R"({"version":"0.5","notes":{"en":7}})", "en"},
      {R"({"version":"0.4","mac":null})", "mac"},
  };
  for (const auto& c : cases) {
    const json reply = call("updateResponse", {{"status", 200}, {"body", c.body}});
    EXPECT_EQ(reply["ok"], false) << c.body;
    EXPECT_EQ(reply["error"], std::string("the update manifest's \"") + c.member + "\" is not a text") << c.body;
  }
}

// The download address is opened as the user clicks it: only a web address with a host is
// offered; anything else leaves the newer version unoffered, and the log says why.
TEST_F(api_update, OnlyAWebAddressIsOffered) {
  const struct {
    json manifest;  // besides "version": "0.5"
    const char* address;
    bool offered;
  } cases[] = {
      {{{"mac", "https://quorvel.app/q.dmg"}}, "https://quorvel.app/q.dmg", true},
      {{{"mac", "http://quorvel.app/q.dmg"}}, "http://quorvel.app/q.dmg", true},
      {{{"mac", "HTTPS://Quorvel.app/q.dmg"}}, "HTTPS://Quorvel.app/q.dmg", true},
      {{{"mac", "https://user@quorvel.app:8443"}}, "https://user@quorvel.app:8443", true},
      {{{"mac", "file:///usr/bin/xterm"}}, "file:///usr/bin/xterm", false},
      {{{"mac", "javascript:alert(1)"}}, "javascript:alert(1)", false},
      {{{"mac", "/download/q.dmg"}}, "/download/q.dmg", false},
      {{{"mac", "quorvel.app/q.dmg"}}, "quorvel.app/q.dmg", false},
      {{{"mac", ""}}, "", false},
      {{{"mac", "https:///q.dmg"}}, "https:///q.dmg", false},
      {{{"mac", "https://"}}, "https://", false},
      {{{"mac", "https://:443/q.dmg"}}, "https://:443/q.dmg", false},
      {{{"mac", "https://user@/q.dmg"}}, "https://user@/q.dmg", false},
      {{{"mac", "https://quorvel.app/q dmg"}}, "https://quorvel.app/q dmg", false},
      {{{"mac", "ftp://quorvel.app/q.dmg"}}, "ftp://quorvel.app/q.dmg", false},
      // "page" is the address only without "mac", and then it is held to the same rule.
      {{{"page", "file:///etc/passwd"}}, "file:///etc/passwd", false},
      {{{"page", "file:///etc/passwd"}, {"mac", "https://m.app/q"}}, "https://m.app/q", true},
      {{{"page", "https://p.app"}, {"mac", "file:///x"}}, "file:///x", false},
  };
  for (const auto& c : cases) {
    json manifest = c.manifest;
    manifest["version"] = "0.5";
    std::vector<std::string> warnings;
    // The sink holds a reference to this round's warnings, so it has to be cleared before they go
    // out of scope. That happens ahead of the ASSERT below, which can leave the test early.
    Logger::instance().addSink([&](LogLevel level, std::string_view component, std::string_view message) {
      if (level == LogLevel::WARN && component == "app") warnings.emplace_back(message);
    });
    json reply = call("updateResponse", {{"status", 200}, {"body", manifest.dump()}});
    Logger::instance().clearSinks();
    ASSERT_EQ(reply.value("ok", false), true) << manifest;
    reply.erase("ok");
    if (c.offered) {
      EXPECT_EQ(reply["available"], true) << manifest;
      EXPECT_EQ(reply["url"], c.address) << manifest;
      EXPECT_TRUE(warnings.empty()) << manifest;
    } else {
      // The refused version is still named, but the reply has no "url" or "notes" that an
      // interface could act on.
      EXPECT_EQ(reply, json({{"current", "0.4.1"},
                             {"available", false},
                             {"version", "0.5"},
                             {"message", "The update information could not be used."}}))
          << manifest;
      // Exactly one warning, with the address as the manifest gave it, so an empty address leaves
      // nothing after the colon.
      EXPECT_EQ(warnings, std::vector<std::string>{std::string("update 0.5 not offered: its download address is "
                                                               "not a web address: ") +
                                                   c.address})
          << manifest;
    }
  }
  // Not newer: nothing is offered, so the address does not matter.
  const json same = call("updateResponse", {{"status", 200}, {"body", R"({"version":"0.4.1","mac":"file:///x"})"}});
  EXPECT_EQ(same["message"], "You have the latest version (0.4.1)");
  call("setSettings", {{"language", "ru"}});
  // The refusal follows the interface language like the other messages.
  const json refused = call("updateResponse", {{"status", 200}, {"body", R"({"version":"0.5","mac":"file:///x"})"}});
  EXPECT_EQ(refused["message"], "Не удалось использовать сведения об обновлении.");
}

}  // namespace
}  // namespace qvl::test
