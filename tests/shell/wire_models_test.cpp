/*
 * Checks how the engine's JSON replies become typed values and what the core does with replies
 * that do not fit. Some tests call a decoder directly; others change a scripted reply, ask the
 * core to reload and compare its state before and after. Decoding is all or nothing: one unfit
 * member rejects the whole reply, and the core then keeps what it had. Rows and devices take their
 * index from their place in the list.
 */
#include <gtest/gtest.h>

#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// A complete row. The index 7 is deliberately unlike any position used below, so a core that kept
// the sent value would be caught.
json row(const std::string& name) {
  return {{"fileName", name},  {"path", "/m/" + name},   {"camera", "V1"},      {"decision", "placed"},
          {"category", "ok"},  {"position", "00:00:01"}, {"duration", "00:10"}, {"note", ""},
          {"alternative", ""}, {"precision", "±1 ms"},   {"drift", ""},         {"candidates", {"00:00:01"}},
          {"chosen", false},   {"edited", false},        {"autoIndex", 0},      {"index", 7}};
}

TEST(WireModels, AFullSnapshotDecodesWithIntegersWhereRealsAreExpected) {
  json reply = FakeEngine::snapshotReply("done", 2);
  reply["ok"] = true;
  // JSON writes a whole rate without a fraction, so an integer must be accepted where a double is
  // expected.
  reply["frameRate"] = 25;
  reply["devices"][1]["fileCount"] = 3.0;  // integral, so still an integer
  const auto snap = decodeSnapshot(reply);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->state, "done");
  EXPECT_DOUBLE_EQ(snap->frameRate, 25.0);
  ASSERT_EQ(snap->devices.size(), 2u);
  EXPECT_EQ(snap->devices[1].label, "A2");
  EXPECT_EQ(snap->devices[1].fileCount, 3);
  EXPECT_EQ(snap->totalFiles, 6);
}

TEST(WireModels, ASnapshotThatDoesNotFitFailsWholeAndTheBridgeKeepsItsState) {
  struct Case {
    const char* label;
    // Each case spoils one member of an otherwise valid snapshot, so the rejection can only come
    // from that member. 1e300 is a whole number yet far beyond int64, so a test for a zero
    // fraction alone would not stop it.
    std::function<void(json&)> spoil;
  } cases[] = {
      {"title missing", [](json& j) { j.erase("title"); }},
      {"title null", [](json& j) { j["title"] = nullptr; }},
      {"fileCount 2.5", [](json& j) { j["devices"][0]["fileCount"] = 2.5; }},
      {"enabled 1", [](json& j) { j["devices"][1]["enabled"] = 1; }},
      {"counts not an object", [](json& j) { j["counts"] = json::array(); }},
      {"recorders holds a number",
       [](json& j) {
         // The first element is a plain string and not a pair, so the JSON library builds an array
         // from this list, not an object.
         j["recorders"] = {"A1", 2};
       }},
      {"busy as a string", [](json& j) { j["busy"] = "true"; }},
      {"totalFiles beyond 64 bits", [](json& j) { j["totalFiles"] = 1e300; }},
      {"unsavedEdits as a number", [](json& j) { j["unsavedEdits"] = 1; }},
      {"dataFolderInUse as a string", [](json& j) { j["dataFolderInUse"] = "true"; }},
  };
  for (const Case& c : cases) {
    Harness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("done", 2)); });
    const Snapshot before = h.core->snap();
    ASSERT_EQ(before.devices.size(), 2u);
    // The spoiled snapshot also differs in state and device count ("running" and 3 against "done"
    // and 2), so even a partly applied one would break the comparison with `before`.
    json spoiled = FakeEngine::snapshotReply("running", 3);
    c.spoil(spoiled);
    EXPECT_FALSE(decodeSnapshot(spoiled)) << c.label;
    h.engine->reply("snapshot", spoiled);
    h.core->refresh();
    EXPECT_EQ(h.core->snap(), before) << c.label;
  }
}

// An engine that does not report unsaved edits never makes the window ask before leaving; one
// that does not report the data folder's holder never shows the window as a second program.
TEST(WireModels, OptionalFlagsAreReadWhenSentAndFalseWhenAbsent) {
  // Pairs each JSON key with a pointer to the matching Snapshot member, so one body tests both
  // flags.
  for (const auto& [key, field] : std::vector<std::pair<const char*, bool Snapshot::*>>{
           {"unsavedEdits", &Snapshot::unsavedEdits}, {"dataFolderInUse", &Snapshot::dataFolderInUse}}) {
    // A null value here means "leave the key out"; null itself is never sent. Two flags with three
    // values each make six snapshots.
    for (const auto& [value, expected] :
         std::vector<std::pair<json, bool>>{{json(), false}, {true, true}, {false, false}}) {
      json reply = FakeEngine::snapshotReply("done", 2);
      // The key is erased first, so the absent case holds even if the stock reply contains it.
      reply.erase(key);
      if (!value.is_null()) reply[key] = value;
      const auto snap = decodeSnapshot(reply);
      ASSERT_TRUE(snap) << key << value;
      EXPECT_EQ((*snap).*field, expected) << key << value;
    }
  }
}

TEST(WireModels, SettingsKeepLargeCacheSizesExactly) {
  json reply = FakeEngine::settingsReply();
  // Above 2^32: cut to 32 bits it would become 705032704.
  reply["cacheBytes"] = 5000000000LL;
  const auto settings = decodeSettings(reply);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->cacheBytes, 5000000000LL);
  // The largest int64 ends in 807. This value fits only an unsigned type and must be refused, not
  // wrapped to a negative size.
  reply["cacheBytes"] = 9223372036854775808ULL;  // one past int64
  EXPECT_FALSE(decodeSettings(reply));
}

TEST(WireModels, RowsAreRenumberedByPositionAfterEveryReload) {
  Harness h([](FakeEngine& e) { e.reply("rows", {{"rows", {row("a.mov"), row("b.mov"), row("a.mov")}}}); });
  ASSERT_EQ(h.core->rows().size(), 3u);
  // The rows were sent with index 7 each and must now carry 0, 1 and 2.
  for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(h.core->rows()[static_cast<size_t>(i)].index, i);
  // Rows 0 and 2 were sent identical, so only the assigned index can tell them apart.
  EXPECT_NE(h.core->rows()[0], h.core->rows()[2]) << "equal fields at different positions are different rows";

  h.engine->reply("rows", {{"rows", {row("b.mov"), row("c.mov")}}});
  h.core->reloadRows();
  ASSERT_EQ(h.core->rows().size(), 2u);
  EXPECT_EQ(h.core->rows()[0].fileName, "b.mov");
  EXPECT_EQ(h.core->rows()[0].index, 0);
  EXPECT_EQ(h.core->rows()[1].index, 1);

  h.engine->reply("rows", json::object());  // no "rows" member: the table stays
  h.core->reloadRows();
  EXPECT_EQ(h.core->rows().size(), 2u);
  // An empty list is a valid answer and clears the table, unlike the missing member above.
  h.engine->reply("rows", {{"rows", json::array()}});
  h.core->reloadRows();
  EXPECT_TRUE(h.core->rows().empty());
}

TEST(WireModels, DevicesAreRenumberedByPosition) {
  Harness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("idle", 3)); });
  ASSERT_EQ(h.core->snap().devices.size(), 3u);
  for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(h.core->snap().devices[static_cast<size_t>(i)].index, i);
}

TEST(WireModels, TextsWithOneValueThatIsNotAStringFailWhole) {
  Harness h;
  const TextMap before = h.core->texts();
  // With an empty map to begin with, the comparison below could not tell kept texts from lost
  // ones.
  ASSERT_FALSE(before.empty());
  // "a" is valid on its own, yet it must not be taken over while "b" is a number.
  h.engine->reply("texts", {{"texts", {{"a", "A"}, {"b", 2}}}});
  h.core->reloadTexts();
  EXPECT_EQ(h.core->texts(), before);
}

TEST(WireModels, SavedSessionsDecode) {
  const json reply = {
      {"sessions",
       {{{"title", "Wedding"}, {"path", "/s/Wedding.qvl"}, {"modified", 1765000000}, {"devices", 3}, {"clips", 41}}}}};
  const auto sessions = decodeSavedSessions(reply);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ((*sessions)[0].modified, 1765000000);
  // A session with only a title rejects the whole list instead of being filled with defaults.
  EXPECT_FALSE(decodeSavedSessions({{"sessions", {{{"title", "x"}}}}}));
}

}  // namespace
}  // namespace qvl::shell::test
