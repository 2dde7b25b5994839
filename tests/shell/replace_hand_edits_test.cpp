// Synchronise and Clear over results holding corrections made by hand ask first: Cancel sends
// nothing, agreeing sends the command with the engine's leave to replace them, and results without
// corrections are replaced as before, unasked.
#include <gtest/gtest.h>
#include <QTest>

#include "core/replace_question.h"
#include "ui/app_button.h"
#include "ui/progress_block.h"
#include "ui/sources_view.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

json results(int handEdits) {
  json snap = FakeEngine::snapshotReply("done", 2);
  snap["handEdits"] = handEdits;
  return snap;
}

struct Road {
  const char* name;
  Replacing replacing;
  const char* command;
};
constexpr Road kRoads[] = {{"Synchronise", Replacing::Run, "start"}, {"Clear", Replacing::Clear, "clearDevices"}};

SourcesView* sources(WindowHarness& h) { return qobject_cast<SourcesView*>(h.window->screenWidget(Screen::Sources)); }

void press(WindowHarness& h, const Road& road) {
  AppButton* button =
      road.replacing == Replacing::Run ? sources(h)->progressBlock()->startButton() : sources(h)->clearButton();
  ASSERT_TRUE(button->isEnabled()) << road.name;
  QTest::mouseClick(button, Qt::LeftButton);
  settle();
}

std::vector<FakeEngine::Command> sent(WindowHarness& h, const std::string& name) {
  std::vector<FakeEngine::Command> found;
  for (const FakeEngine::Command& c : h.engine->commands())
    if (c.name == name) found.push_back(c);
  return found;
}

TEST(ReplaceHandEdits, OnlyResultsWithCorrectionsAsk) {
  const struct {
    const char* label;
    std::optional<int> handEdits;  // none: an engine without the key
    std::optional<bool> answer;    // none: no question
    bool sends;
    json args;
  } cases[] = {
      {"no corrections", 0, std::nullopt, true, json::object()},
      {"engine without the key", std::nullopt, std::nullopt, true, json::object()},
      {"corrections, Cancel", 3, false, false, {}},
      {"corrections, agreed", 3, true, true, {{"replaceHandEdits", true}}},
  };
  for (const Road& road : kRoads) {
    for (const auto& c : cases) {
      WindowHarness h([&](FakeEngine& e) {
        json snap = results(0);
        if (c.handEdits)
          snap["handEdits"] = *c.handEdits;
        else
          snap.erase("handEdits");
        e.reply("snapshot", snap);
      });
      h.window->show();
      if (c.answer) h.platform.replaceAnswers = {*c.answer};
      h.engine->clearCommands();
      press(h, road);
      EXPECT_EQ(h.platform.replaceQuestions.size(), c.answer ? 1u : 0u) << road.name << ", " << c.label;
      const std::vector<FakeEngine::Command> commands = sent(h, road.command);
      ASSERT_EQ(commands.size(), c.sends ? 1u : 0u) << road.name << ", " << c.label;
      if (c.sends) EXPECT_EQ(commands[0].args, c.args) << road.name << ", " << c.label;
      // Clear takes the results with the devices, and only then.
      if (road.replacing == Replacing::Clear) EXPECT_EQ(sent(h, "reset").size(), c.sends ? 1u : 0u) << c.label;
    }
  }
}

TEST(ReplaceHandEdits, TheQuestionNamesHowManyAndItsAction) {
  for (const Road& road : kRoads) {
    WindowHarness h([&](FakeEngine& e) { e.reply("snapshot", results(1)); });
    h.window->show();
    press(h, road);
    ASSERT_EQ(h.platform.replaceQuestions.size(), 1u) << road.name;
    const ReplaceQuestion& q = h.platform.replaceQuestions[0];
    // The fake engine's table lacks these keys, so each shows as its key.
    EXPECT_EQ(q.title, "dlg_replace_title");
    EXPECT_EQ(q.text, road.replacing == Replacing::Run ? "dlg_replace_run" : "dlg_replace_clear");
    EXPECT_EQ(q.detail, "dlg_replace_detail");
    EXPECT_EQ(q.replace, road.replacing == Replacing::Run ? "synchronise" : "clear");
    EXPECT_EQ(q.cancel, "dlg_cancel");
  }
  WindowHarness h([&](FakeEngine& e) {
    e.reply("snapshot", results(2));
    e.reply("texts",
            {{"language", "en"}, {"texts", {{"dlg_replace_run", "Replaces %1."}, {"correction_many", "corrections"}}}});
  });
  h.window->show();
  press(h, kRoads[0]);
  ASSERT_EQ(h.platform.replaceQuestions.size(), 1u);
  EXPECT_EQ(h.platform.replaceQuestions[0].text, "Replaces 2 corrections.");
}

// Synchronise with corrections but nothing left to run (the sources changed since the window last
// looked): no question about replacing them; the engine's start says what is missing.
TEST(ReplaceHandEdits, NoQuestionWhenNothingCanRun) {
  WindowHarness h([&](FakeEngine& e) { e.reply("snapshot", results(2)); });
  h.window->show();
  json cannotRun = results(2);
  cannotRun["canStart"] = false;
  h.engine->reply("snapshot", cannotRun);
  h.engine->clearCommands();
  press(h, kRoads[0]);
  EXPECT_TRUE(h.platform.replaceQuestions.empty());
  ASSERT_EQ(sent(h, "start").size(), 1u);
  EXPECT_EQ(sent(h, "start")[0].args, json::object());
}

// An engine that kept its devices (its results gained corrections meanwhile) keeps its results.
TEST(ReplaceHandEdits, ClearKeepsTheResultsWhenTheEngineKeptTheDevices) {
  WindowHarness h([&](FakeEngine& e) {
    e.reply("snapshot", results(0));
    e.reply("clearDevices", {{"cleared", false}, {"handEdits", 1}});
  });
  h.window->show();
  press(h, kRoads[1]);
  EXPECT_EQ(sent(h, "clearDevices").size(), 1u);
  EXPECT_TRUE(sent(h, "reset").empty());
}

}  // namespace
}  // namespace qvl::shell::test
