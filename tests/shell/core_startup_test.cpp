/*
 * Covers what Core does while it is built and in its first calls: the commands it sends and their
 * order, text templates, the bounded log, and how it copes with replies or arguments it cannot
 * use. Most results are checked straight after a call, since Core talks to the engine before
 * returning; the update request is the exception and waits for the event loop. A function passed
 * to Harness scripts the engine before Core is built, which is the only way to influence the
 * startup replies.
 */
#include <gtest/gtest.h>

#include "shell_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

TEST(CoreStartup, LoadsTextsSettingsSnapshotRowsThenAsksForUpdates) {
  Harness h;
  const auto commands = h.engine->commands();
  ASSERT_EQ(h.engine->commandNames(), (Names{"texts", "settings", "snapshot", "rows"}));
  for (const auto& c : commands) EXPECT_EQ(c.args, json::object()) << c.name;
  EXPECT_EQ(h.engine->createdData, h.platform.folders.data.toStdString());
  EXPECT_TRUE(QDir(h.platform.folders.data).exists());
  // The update request appears only after the event loop has run, so it does not hold up
  // construction.
  settle();
  EXPECT_EQ(h.engine->commandNames(), (Names{"texts", "settings", "snapshot", "rows", "updateRequest"}));
}

TEST(CoreStartup, SettingsChangeReloadsTextsOnlyWhenTheLanguageChanged) {
  Harness h;
  settle();
  h.engine->clearCommands();
  h.core->setSetting(&AppSettings::language, QStringLiteral("ru"));
  // The settings are read back first, which shows whether the language changed; the texts are then
  // reloaded before the snapshot and rows.
  EXPECT_EQ(h.engine->commandNames(), (Names{"setSettings", "settings", "texts", "snapshot", "rows"}));
  EXPECT_EQ(h.engine->commands()[0].args, (json{{"language", "ru"}}));
  EXPECT_EQ(h.core->t("help"), QString::fromUtf8("Справка"));

  h.engine->clearCommands();
  h.core->setSetting(&AppSettings::soundOnClick, false);
  EXPECT_EQ(h.engine->commandNames(), (Names{"setSettings", "settings", "snapshot", "rows"}));
  EXPECT_FALSE(h.core->player().clickEnabled());
}

TEST(CoreStartup, TextTemplates) {
  Harness h([](FakeEngine& e) { e.reply("texts", {{"texts", {{"of", "%2 of %1"}, {"many", "%12|%1"}}}}); });
  // The second and fourth cases fix the order of replacement, highest number first. With "x" and
  // "%1", "%2 of %1" becomes "%1 of %1" and then "x of x". In "%12|%1", starting with %1 would eat
  // the front of %12 and give "a2|a" instead of "L|a". An unknown key comes back as itself.
  struct Case {
    QString key;
    QStringList args;
    QString expected;
  } cases[] = {
      {"of", {"3", "10"}, "10 of 3"},
      {"of", {"x", "%1"}, "x of x"},
      {"missing_key", {"1"}, "missing_key"},
      {"many", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "L"}, "L|a"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.core->t(c.key, c.args), c.expected) << c.key.toStdString();
}

TEST(CoreStartup, LogKeepsNonEmptyLinesAndItsNewest400) {
  Harness h;
  h.core->append("a\n\nb", false);
  h.core->append("", true);
  h.core->append("\n", true);
  ASSERT_EQ(h.core->log().size(), 2u);
  EXPECT_EQ(h.core->log()[0].text, "a");
  EXPECT_EQ(h.core->log()[1].text, "b");
  EXPECT_FALSE(h.core->log()[1].ok);
  EXPECT_NE(h.core->log()[0].id, h.core->log()[1].id);

  for (int i = 0; i < 397; ++i) h.core->append(QString::number(i), true);
  ASSERT_EQ(h.core->log().size(), 399u);
  // The log holds 2 + 397 = 399 lines. Three more make 402, so the two oldest are dropped, even
  // though all three come from a single append.
  h.core->append("x\ny\nz", true);
  ASSERT_EQ(h.core->log().size(), 400u);
  EXPECT_EQ(h.core->log().front().text, "0");  // "a" and "b" went
  EXPECT_EQ(h.core->log().back().text, "z");
}

TEST(CoreStartup, RepliesThatAreNotObjectsGiveEmptyDictionaries) {
  Harness h;
  // No reply at all, valid JSON of the wrong type, JSON cut short and empty text must all end as
  // the same empty object, so callers need no separate error path.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"null reply", std::nullopt}, {"array", "[1,2]"}, {"number", "3"}, {"broken", "{\"ok\":"}, {"empty", ""}};
  for (const auto& [label, text] : cases) {
    h.engine->replyText("lastFolder", text);
    EXPECT_EQ(h.core->command("lastFolder"), json::object()) << label;
    EXPECT_EQ(h.core->lastFolder("media"), std::nullopt) << label;
  }
  // An empty path counts as no folder, just like a missing one.
  h.engine->reply("lastFolder", {{"path", ""}});
  EXPECT_EQ(h.core->lastFolder("media"), std::nullopt);
  h.engine->reply("lastFolder", {{"path", "/media/day1"}});
  EXPECT_EQ(h.core->lastFolder("media"), QString("/media/day1"));
  EXPECT_EQ(h.engine->commands().back().args, (json{{"kind", "media"}}));
  EXPECT_EQ(h.core->mediaBackend(), "");  // the fake has no "name" member
}

TEST(CoreStartup, ArgumentsThatCannotBeSerialisedAreSentAsAnEmptyObject) {
  Harness h;
  // The byte 0xff cannot occur in UTF-8, so nlohmann::json refuses to write this string as text.
  // The command still goes out, with {} as its arguments.
  h.core->command("renameDevice", {{"name", std::string("bad \xff utf-8")}});
  EXPECT_EQ(h.engine->commands().back().args, json::object());
}

TEST(CoreStartup, WithoutAnEngineEverythingKeepsItsInitialValue) {
  Harness h([](FakeEngine& e) {
    // Creation fails and these replies carry an error instead of data, so the comparisons below
    // expect plain default values.
    e.failCreate = true;
    for (const char* name : {"texts", "settings", "snapshot", "rows"})
      e.replyText(name, R"({"error":"no application","ok":false})");
  });
  EXPECT_FALSE(h.core->hasEngine());
  EXPECT_EQ(h.core->snap(), Snapshot{});
  EXPECT_EQ(h.core->settings(), AppSettings{});
  EXPECT_TRUE(h.core->texts().empty());
  EXPECT_EQ(h.core->t("sources"), "sources");
}

TEST(CoreStartup, AddPathsSendsKindAndPathsThenRefreshes) {
  Harness h;
  // The update request queued at startup may still be pending. It stays out of the list below
  // because the event loop does not run before the names are read.
  h.engine->clearCommands();
  h.core->addPaths("auto", {"/media/cam A", "/media/rec"});
  const auto commands = h.engine->commands();
  ASSERT_EQ(h.engine->commandNames(), (Names{"addPaths", "snapshot", "rows"}));
  EXPECT_EQ(commands[0].args, (json{{"kind", "auto"}, {"paths", {"/media/cam A", "/media/rec"}}}));
}

}  // namespace
}  // namespace qvl::shell::test
