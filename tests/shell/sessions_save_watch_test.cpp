/*
 * Checks, against a scripted engine, two decisions the window takes from engine replies: whether a
 * save falls back to asking for a name, and whether a state change brings up the results screen.
 * Each test scripts a reply or a state, then reads the outcome from the UI state, so what counts
 * is the step from one state to the next.
 */
#include <gtest/gtest.h>

#include "ui/sessions.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

TEST(SessionsSave, ReplyDecidesWhetherTheNameSheetOpens) {
  struct Case {
    const char* label;
    // Raw JSON text, so a case can carry a wrong type; nullopt gives no reply at all.
    std::optional<std::string> reply;
    bool sheet;
  } cases[] = {
      {"saved", R"({"saved":true,"ok":true})", false},
      {"not saved", R"({"saved":false,"ok":true})", true},
      {"empty", R"({"ok":true})", true},
      {"saved as a number", R"({"saved":1,"ok":true})", true},
      {"failed command", R"({"error":"no application","ok":false})", true},
      {"null reply", std::nullopt, true},
  };
  for (const Case& c : cases) {
    WindowHarness h;
    h.engine->replyText("save", c.reply);
    h.engineState("idle", 1);
    h.window->saveAction()->trigger();
    // The save must also be the last command: opening the sheet sends nothing after it.
    EXPECT_EQ(h.engine->commands().back().name, "save") << c.label;
    EXPECT_EQ(h.ui.nameSheet(), c.sheet ? std::optional(NameSheetMode::SaveAs) : std::nullopt) << c.label;
  }
}

TEST(StateWatch, RunEndOrImportShowsResultsOnlyOnAChange) {
  WindowHarness h;
  h.ui.setScreen(Screen::Settings);
  h.engineState("running");
  EXPECT_EQ(h.ui.screen(), Screen::Settings);
  h.engineState("done");
  EXPECT_EQ(h.ui.screen(), Screen::Results);
  h.ui.setScreen(Screen::Sources);
  // Reacting to the value instead of the change would pull the user back to the results here.
  h.engineState("done");  // a refresh that keeps "done"
  EXPECT_EQ(h.ui.screen(), Screen::Sources);
  h.engineState("idle");
  EXPECT_EQ(h.ui.screen(), Screen::Sources);
  h.engineState("imported");
  EXPECT_EQ(h.ui.screen(), Screen::Results);
}

TEST(StateWatch, TheStateAtStartDoesNotSwitch) {
  // Scripted before the bridge is built, so "done" is the first state seen and there is no earlier
  // one to change from.
  WindowHarness h([](FakeEngine& e) { e.reply("snapshot", FakeEngine::snapshotReply("done", 2)); });
  EXPECT_EQ(h.ui.screen(), Screen::Sources);
  h.engineState("done", 2);
  EXPECT_EQ(h.ui.screen(), Screen::Sources);
}

}  // namespace
}  // namespace qvl::shell::test
