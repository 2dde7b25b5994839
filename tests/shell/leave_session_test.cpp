// Leaving a session whose work is kept nowhere else (quitting, a new session, another session, the
// autosave) asks first: Save keeps the work in a file, Don't save goes on, Cancel stays. That is a
// named session's unsaved edits, and an untitled session's results in a window without autosave.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "core/desktop_platform.h"
#include "core/save_question.h"
#include "ui/app_button.h"
#include "ui/name_sheet.h"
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

// An untitled session with results where another window holds the data folder, so this one
// keeps no autosave.
json unkept() {
  json snap = session(false, false);
  snap["dataFolderInUse"] = true;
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
       [](WindowHarness& h) { return h.window->nameSheet() && h.ui.nameSheet() == NameSheetMode::New; }},
      {"File open", Leaving::OtherSession, [](WindowHarness& h) { h.window->openAction()->trigger(); },
       [](WindowHarness& h) { return h.window->openSheet() != nullptr; }},
      {"Sources new", Leaving::OtherSession, [=](WindowHarness& h) { sources(h)->newAction()->trigger(); },
       [](WindowHarness& h) { return h.window->nameSheet() && h.ui.nameSheet() == NameSheetMode::New; }},
      {"restore autosave", Leaving::OtherSession, [=](WindowHarness& h) { sources(h)->restoreAction()->trigger(); },
       [](WindowHarness& h) {
         const auto names = h.engine->commandNames();
         return std::find(names.begin(), names.end(), "restoreAutoSave") != names.end();
       }},
  };
}

TEST(LeaveSession, OnlyWorkKeptNowhereElseAsks) {
  json devicesOnly = FakeEngine::snapshotReply("idle", 2);
  devicesOnly.update({{"dataFolderInUse", true}, {"hasAutoSave", true}});
  struct Case {
    const char* label;
    json snap;
    bool asks;
  } cases[] = {
      {"named, edited", session(true, true), true},
      {"named, saved", session(true, false), false},
      {"named, engine without the key", session(true, std::nullopt), false},
      {"untitled, edited", session(false, true), false},
      {"untitled results, no autosave kept", unkept(), true},
      {"untitled devices, no autosave kept", devicesOnly, false},
      {"untitled results, autosave kept", session(false, false), false},
  };
  for (const Road& road : roads()) {
    for (const Case& c : cases) {
      WindowHarness h([&](FakeEngine& e) { e.reply("snapshot", c.snap); });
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

TEST(LeaveSession, WhatLeavingWouldDrop) {
  const struct {
    const char* label;
    bool named;
    bool unsavedEdits;
    bool dataFolderInUse;
    bool hasResult;
    Unsaved drops;
  } cases[] = {
      {"named, edited", true, true, false, true, Unsaved::NamedEdits},
      {"named, edited, no autosave kept", true, true, true, true, Unsaved::NamedEdits},
      {"named and saved, no autosave kept", true, false, true, true, Unsaved::Nothing},
      {"untitled results, autosave kept", false, false, false, true, Unsaved::Nothing},
      {"untitled results, no autosave kept", false, false, true, true, Unsaved::UntitledResults},
      {"untitled, no results, no autosave kept", false, false, true, false, Unsaved::Nothing},
  };
  for (const auto& c : cases) {
    Snapshot snap;
    snap.named = c.named;
    snap.unsavedEdits = c.unsavedEdits;
    snap.dataFolderInUse = c.dataFolderInUse;
    snap.hasResult = c.hasResult;
    EXPECT_EQ(unsavedWork(snap), c.drops) << c.label;
  }
}

// Where nothing else keeps an untitled session, Return saves it under a name: the way out is
// taken once the name sheet has saved it, and never when the save failed or the sheet was
// cancelled (not even by a later Save as).
TEST(LeaveSession, AnUntitledSessionIsLeftOnlyOnceSavedUnderAName) {
  enum class SheetEnd { Saved, SaveFailed, Escape };
  const struct {
    const char* label;
    SheetEnd end;
  } cases[] = {{"saved", SheetEnd::Saved}, {"the save failed", SheetEnd::SaveFailed}, {"Escape", SheetEnd::Escape}};
  json named = unkept();
  named.update({{"named", true}, {"title", "Take"}});
  for (const Road& road : roads()) {
    for (const auto& c : cases) {
      const std::string at = std::string(road.name) + ", " + c.label;
      WindowHarness h([&](FakeEngine& e) {
        e.reply("snapshot", unkept());
        e.reply("saveAs", {{"saved", c.end != SheetEnd::SaveFailed}});
        if (c.end != SheetEnd::SaveFailed) e.replyAfter("saveAs", "snapshot", named);
      });
      h.window->show();
      h.platform.pressReturn = true;
      road.take(h);
      settle();
      ASSERT_EQ(h.platform.saveQuestions.size(), 1u) << at;
      const SaveQuestion& q = h.platform.saveQuestions[0];
      EXPECT_EQ(q.byDefault, SaveChoice::Save) << at;
      EXPECT_EQ(q.text, road.leaving == Leaving::Quit ? "dlg_untitled_quit" : "dlg_untitled_close") << at;
      EXPECT_EQ(q.detail, "dlg_untitled_detail") << at;
      EXPECT_EQ(q.save, "dlg_save_named") << at;
      NameSheet* sheet = h.window->nameSheet();
      ASSERT_TRUE(sheet) << at;
      EXPECT_EQ(h.ui.nameSheet(), NameSheetMode::SaveAs) << at;
      EXPECT_FALSE(road.taken(h)) << at << ": not before the session has a name";
      if (c.end == SheetEnd::Escape) {
        QTest::keyClick(sheet, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(h.window->nameSheet()) << at;
        // A later Save as of the user's own leaves nothing.
        h.window->saveAsAction()->trigger();
        sheet = h.window->nameSheet();
        ASSERT_TRUE(sheet) << at;
      }
      sheet->field()->setText("Take");
      QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
      settle();
      const auto names = h.engine->commandNames();
      EXPECT_EQ(std::count(names.begin(), names.end(), "saveAs"), 1) << at;
      EXPECT_EQ(std::count(names.begin(), names.end(), "save"), 0) << at;
      EXPECT_EQ(road.taken(h), c.end == SheetEnd::Saved) << at;
      EXPECT_EQ(h.platform.saveQuestions.size(), 1u) << at;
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
