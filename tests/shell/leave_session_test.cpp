// Leaving a named session with unsaved edits (quitting, a new session, another session, the
// autosave) asks first: Save keeps the edits in its file, Don't save goes on, Cancel stays.
#include <gtest/gtest.h>
#include <QMessageBox>
#include <QTest>

#include "core/desktop_platform.h"
#include "core/save_question.h"
#include "ui/sources_view.h"
#include "window_harness.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

json session(bool named, std::optional<bool> unsaved) {
  json snap = FakeEngine::snapshotReply("done", 2);
  snap["title"] = named ? "Concert" : "";
  snap["named"] = named;
  snap["hasAutoSave"] = true;
  if (unsaved) snap["unsavedEdits"] = *unsaved;
  return snap;
}

// The ways out of the session, each with how to take it and whether it was taken.
struct Road {
  const char* name;
  Leaving leaving;
  std::function<void(WindowHarness&)> take;
  std::function<bool(WindowHarness&)> taken;
};

std::vector<Road> roads() {
  const auto sources = [](WindowHarness& h) {
    return qobject_cast<SourcesView*>(h.window->screenWidget(Screen::Sources));
  };
  return {
      {"Ctrl+Q", Leaving::Quit, [](WindowHarness& h) { h.window->quitAction()->trigger(); },
       [](WindowHarness& h) { return !h.window->isVisible(); }},
      {"window close", Leaving::Quit, [](WindowHarness& h) { h.window->close(); },
       [](WindowHarness& h) { return !h.window->isVisible(); }},
      {"File new", Leaving::OtherSession, [](WindowHarness& h) { h.window->newAction()->trigger(); },
       [](WindowHarness& h) { return h.window->nameSheet() != nullptr; }},
      {"File open", Leaving::OtherSession, [](WindowHarness& h) { h.window->openAction()->trigger(); },
       [](WindowHarness& h) { return h.window->openSheet() != nullptr; }},
      {"Sources new", Leaving::OtherSession, [=](WindowHarness& h) { sources(h)->newAction()->trigger(); },
       [](WindowHarness& h) { return h.window->nameSheet() != nullptr; }},
      {"restore autosave", Leaving::OtherSession, [=](WindowHarness& h) { sources(h)->restoreAction()->trigger(); },
       [](WindowHarness& h) {
         const auto names = h.engine->commandNames();
         return std::find(names.begin(), names.end(), "restoreAutoSave") != names.end();
       }},
  };
}

TEST(LeaveSession, OnlyANamedSessionWithUnsavedEditsAsks) {
  struct Case {
    const char* label;
    bool named;
    std::optional<bool> unsaved;
    bool asks;
  } cases[] = {
      {"named, edited", true, true, true},
      {"named, saved", true, false, false},
      {"named, engine without the key", true, std::nullopt, false},
      {"untitled, edited", false, true, false},
  };
  for (const Road& road : roads()) {
    for (const Case& c : cases) {
      WindowHarness h([&](FakeEngine& e) { e.reply("snapshot", session(c.named, c.unsaved)); });
      h.window->show();
      h.platform.saveChoices = {SaveChoice::Cancel};
      road.take(h);
      settle();
      EXPECT_EQ(h.platform.saveQuestions.size(), c.asks ? 1u : 0u) << road.name << ", " << c.label;
      EXPECT_EQ(road.taken(h), !c.asks) << road.name << ", " << c.label << ": Cancel stays, no question goes on";
      const auto names = h.engine->commandNames();
      EXPECT_EQ(std::count(names.begin(), names.end(), "save"), 0) << road.name << ", " << c.label;
    }
  }
}

TEST(LeaveSession, TheQuestionNamesTheSessionAndWhatIsLeft) {
  for (const Road& road : roads()) {
    WindowHarness h([&](FakeEngine& e) { e.reply("snapshot", session(true, true)); });
    h.window->show();
    road.take(h);
    ASSERT_EQ(h.platform.saveQuestions.size(), 1u) << road.name;
    const SaveQuestion& q = h.platform.saveQuestions[0];
    // The fake engine's table lacks these keys, so each shows as its key with the title filled in.
    EXPECT_EQ(q.text, road.leaving == Leaving::Quit ? "dlg_unsaved_quit" : "dlg_unsaved_close") << road.name;
    EXPECT_EQ(q.title, "dlg_unsaved_title");
    EXPECT_EQ(q.detail, "dlg_unsaved_detail");
    EXPECT_EQ((QStringList{q.save, q.dontSave, q.cancel}), (QStringList{"dlg_save", "dlg_dont_save", "dlg_cancel"}));
  }
  WindowHarness h([&](FakeEngine& e) {
    e.reply("snapshot", session(true, true));
    e.reply("texts",
            {{"language", "en"}, {"texts", {{"dlg_unsaved_quit", "Save the changes to “%1” before quitting?"}}}});
  });
  h.window->show();
  h.window->close();
  ASSERT_EQ(h.platform.saveQuestions.size(), 1u);
  EXPECT_EQ(h.platform.saveQuestions[0].text, "Save the changes to “Concert” before quitting?");
}

TEST(LeaveSession, DontSaveGoesOnWithoutSaving) {
  for (const Road& road : roads()) {
    WindowHarness h([&](FakeEngine& e) { e.reply("snapshot", session(true, true)); });
    h.window->show();
    h.platform.saveChoices = {SaveChoice::DontSave};
    road.take(h);
    settle();
    EXPECT_TRUE(road.taken(h)) << road.name;
    const auto names = h.engine->commandNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "save"), 0) << road.name;
  }
}

TEST(LeaveSession, SaveGoesOnOnlyOnceTheEditsAreInTheFile) {
  struct Case {
    const char* label;
    json saveReply;
    std::optional<bool> unsavedAfter;  // none: the snapshot does not change
    bool goesOn;
  } cases[] = {
      {"saved", {{"saved", true}}, false, true},
      {"the write failed", {{"saved", true}}, std::nullopt, false},
      {"no file", {{"saved", false}}, std::nullopt, false},
  };
  for (const Road& road : roads()) {
    for (const Case& c : cases) {
      WindowHarness h([&](FakeEngine& e) {
        e.reply("snapshot", session(true, true));
        e.reply("save", c.saveReply);
        if (c.unsavedAfter) e.replyAfter("save", "snapshot", session(true, *c.unsavedAfter));
      });
      h.window->show();
      h.platform.saveChoices = {SaveChoice::Save};
      h.engine->clearCommands();
      road.take(h);
      settle();
      const auto names = h.engine->commandNames();
      EXPECT_EQ(std::count(names.begin(), names.end(), "save"), 1) << road.name << ", " << c.label;
      EXPECT_EQ(road.taken(h), c.goesOn) << road.name << ", " << c.label;
    }
  }
}

// The engine's three answers to "save" that write nothing, by Ctrl+S and by Save in the question
// when quitting: only a session without a file asks for a name; during a run the session is saved
// when the run ends; a failed write keeps the session's name and the window.
TEST(LeaveSession, EachSaveAnswerIsToldApart) {
  enum class Way { CtrlS, QuitWithSave };
  struct Case {
    const char* reason;
    bool sheet;     // the name sheet opens (Ctrl+S)
    bool afterRun;  // saved when the run ends
  } cases[] = {
      {"untitled", true, false},
      {"busy", false, true},
      {"failed", false, false},
  };
  for (const Way way : {Way::CtrlS, Way::QuitWithSave}) {
    for (const Case& c : cases) {
      const std::string at = std::string(way == Way::CtrlS ? "Ctrl+S" : "quit") + ", " + c.reason;
      json snap = session(true, true);
      snap["busy"] = c.afterRun;
      snap["state"] = c.afterRun ? "running" : "done";
      WindowHarness h([&](FakeEngine& e) {
        e.reply("snapshot", snap);
        e.reply("save", {{"saved", false}, {"reason", c.reason}});
      });
      h.window->show();
      h.platform.saveChoices = {SaveChoice::Save};
      h.engine->clearCommands();
      if (way == Way::CtrlS)
        h.window->saveAction()->trigger();
      else
        h.window->quitAction()->trigger();
      settle();
      EXPECT_TRUE(h.window->isVisible()) << at << ": nothing was saved, the window stays";
      EXPECT_EQ(h.ui.nameSheet().has_value(), way == Way::CtrlS && c.sheet) << at;
      EXPECT_EQ(h.core->snap().title, "Concert") << at;
      const auto names = h.engine->commandNames();
      EXPECT_EQ(std::count(names.begin(), names.end(), "save"), 1) << at;
      EXPECT_EQ(std::count(names.begin(), names.end(), "saveAs"), 0) << at;
      EXPECT_EQ(h.core->savesAfterRun(), c.afterRun) << at;
      if (!c.afterRun) continue;
      EXPECT_EQ(h.core->status(), "m_save_after_run") << at;

      // The run is cancelled, so its end wrote nothing: the window saves then.
      json ended = session(true, true);
      h.engine->reply("snapshot", ended);
      h.engine->reply("save", {{"saved", true}});
      h.engine->clearCommands();
      h.engine->raise({{QVL_EVENT_FINISHED, true, "Cancelled"}});
      h.engine->settle();
      settle();
      const auto later = h.engine->commandNames();
      EXPECT_EQ(std::count(later.begin(), later.end(), "save"), 1) << at << ": saved when the run ended";
      EXPECT_FALSE(h.core->savesAfterRun()) << at;
    }
  }
}

// A session that Clear left with no device and no result would be saved empty over its file: the
// question says so, and Return goes on without saving. A session with something in it keeps Save
// as the answer to Return.
TEST(LeaveSession, ReturnNeverSavesAnEmptiedSession) {
  const struct {
    const char* label;
    int devices;
    const char* state;
    SaveChoice byReturn;
  } cases[] = {
      {"emptied", 0, "idle", SaveChoice::DontSave},
      {"devices only", 2, "idle", SaveChoice::Save},
      {"an imported timeline only", 0, "imported", SaveChoice::Save},
  };
  for (const Road& road : roads()) {
    for (const auto& c : cases) {
      json snap = FakeEngine::snapshotReply(c.state, c.devices);
      snap.update({{"title", "Concert"}, {"named", true}, {"hasAutoSave", true}, {"unsavedEdits", true}});
      WindowHarness h([&](FakeEngine& e) {
        e.reply("snapshot", snap);
        e.reply("save", {{"saved", true}});
      });
      h.window->show();
      h.platform.pressReturn = true;
      road.take(h);
      settle();
      ASSERT_EQ(h.platform.saveQuestions.size(), 1u) << road.name << ", " << c.label;
      const SaveQuestion& q = h.platform.saveQuestions[0];
      EXPECT_EQ(q.byDefault, c.byReturn) << road.name << ", " << c.label;
      const auto names = h.engine->commandNames();
      EXPECT_EQ(std::count(names.begin(), names.end(), "save"), c.byReturn == SaveChoice::Save ? 1 : 0)
          << road.name << ", " << c.label;
      if (c.byReturn == SaveChoice::Save) continue;
      EXPECT_TRUE(road.taken(h)) << road.name << ", " << c.label;
      EXPECT_EQ(q.text, road.leaving == Leaving::Quit ? "dlg_emptied_quit" : "dlg_emptied_close") << road.name;
      EXPECT_EQ(q.detail, "dlg_emptied_detail");
      EXPECT_EQ((QStringList{q.save, q.dontSave, q.cancel}),
                (QStringList{"dlg_save_empty", "dlg_dont_save", "dlg_cancel"}));
    }
  }
}

// Return in the desktop's question box presses the question's default button; Escape cancels.
TEST(LeaveSession, TheBoxAnswersReturnWithTheDefault) {
  const struct {
    SaveChoice byDefault;
    Qt::Key key;
    QMessageBox::ButtonRole role;
  } cases[] = {
      {SaveChoice::Save, Qt::Key_Return, QMessageBox::AcceptRole},
      {SaveChoice::DontSave, Qt::Key_Return, QMessageBox::DestructiveRole},
      {SaveChoice::DontSave, Qt::Key_Escape, QMessageBox::RejectRole},
  };
  for (const auto& c : cases) {
    SaveQuestion question{"Unsaved", "Save?", "Detail", "Save", "Don't save", "Cancel", c.byDefault};
    const std::unique_ptr<QMessageBox> box(newSaveQuestionBox(question, nullptr));
    box->setWindowModality(Qt::NonModal);
    box->show();
    settle();
    QTest::keyClick(box.get(), c.key);
    ASSERT_TRUE(box->clickedButton()) << static_cast<int>(c.byDefault) << " " << c.key;
    EXPECT_EQ(box->buttonRole(box->clickedButton()), c.role) << static_cast<int>(c.byDefault) << " " << c.key;
  }
}

}  // namespace
}  // namespace qvl::shell::test
