// The session sheets over the real engine in a private home: a session saved under a name lands
// in the Documents folder, the open sheet lists it and opens it, and shows its folder.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/session_texts.h"
#include "real_engine_harness.h"
#include "ui/name_sheet.h"
#include "ui/open_sheet.h"

namespace qvl::shell::test {
namespace {

QAbstractButton* buttonWithText(QWidget* root, const QString& text) {
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

TEST(SessionsReal, SavedUnderANameListedOpenedAndItsFolderShown) {
  RealWindowHarness h;
  ASSERT_TRUE(h.runCameraInRecorder()) << "the run did not end";
  h.core->play(0, 0);  // an audition that opening a session must end
  ASSERT_EQ(h.core->playing(), "0:0");

  ASSERT_TRUE(h.window->saveAsAction()->isEnabled());
  h.window->saveAsAction()->trigger();
  NameSheet* name = h.window->nameSheet();
  ASSERT_TRUE(name);
  name->field()->clear();
  QTest::keyClicks(name->field(), "Concert");
  QTest::mouseClick(name->okButton(), Qt::LeftButton);
  const QString sessions = h.home.path("Documents/Quorvel/Sessions");
  const QFileInfo saved(sessions + "/Concert.qvl");
  ASSERT_TRUE(h.await([&] { return saved.exists() && h.logged("Session saved: " + saved.filePath()); }))
      << saved.filePath().toStdString();
  EXPECT_FALSE(h.window->nameSheet());
  EXPECT_EQ(h.core->snap().title, "Concert");
  EXPECT_EQ(h.core->settings().sessionsDir, sessions);

  h.window->openAction()->trigger();
  OpenSheet* open = h.window->openSheet();
  ASSERT_TRUE(open);
  ASSERT_EQ(open->rows().size(), 1u);
  QStringList texts;
  for (QLabel* label : open->rows()[0]->findChildren<QLabel*>()) texts << label->text();
  const QString date = sessionDateText(QFileInfo(saved.filePath()).lastModified().toSecsSinceEpoch(), "en");
  EXPECT_EQ(texts, QStringList({"Concert", date + QString::fromUtf8(" · 2 devices · 1 clip")}));

  // Its folder, made if need be, goes to the desktop's file manager; the sheet stays.
  QAbstractButton* folder = buttonWithText(open, "Show the sessions folder");
  ASSERT_TRUE(folder);
  QTest::mouseClick(folder, Qt::LeftButton);
  EXPECT_EQ(h.platform.opened, QStringList({sessions}));
  EXPECT_EQ(h.window->openSheet(), open);

  h.engine->sent.clear();
  const int stops = h.platform.stops;
  QTest::mouseClick(open->rows()[0], Qt::LeftButton);
  EXPECT_EQ(h.platform.stops, stops + 1);
  EXPECT_EQ(h.core->playing(), "");
  ASSERT_FALSE(h.engine->sent.empty());
  EXPECT_EQ(h.engine->sent[0].name, "openSession");
  EXPECT_EQ(h.engine->sent[0].args, nlohmann::json({{"path", saved.filePath().toStdString()}}));
  ASSERT_TRUE(h.await([&] { return h.window->openSheet() == nullptr; }));
  EXPECT_FALSE(h.ui.openSheet());
  ASSERT_TRUE(h.await([&] { return h.logged("Session opened"); }));
  EXPECT_EQ(h.core->snap().title, "Concert");
  EXPECT_EQ(h.core->rows().size(), 1u);

  // A run of the named session saves it and the autosave: the log says so once.
  const size_t before = h.core->log().size();
  h.ui.setScreen(Screen::Sources);
  ASSERT_TRUE(h.synchronise()) << "the second run did not end";
  const auto since = [&](const QString& start) {
    QStringList lines;
    for (size_t i = before; i < h.core->log().size(); ++i)
      if (h.core->log()[i].text.startsWith(start)) lines << h.core->log()[i].text;
    return lines;
  };
  ASSERT_TRUE(h.await([&] { return !since("Done: ").isEmpty(); }));  // raised after both saves
  settle();
  EXPECT_EQ(since("Session saved"), QStringList{"Session saved: " + saved.filePath()});
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clear empties a named session that still holds unsaved corrections; whichever way the user then
// leaves it, answering the question with Return keeps the session's file as it was saved.
TEST(SessionsReal, ReturnNeverSavesAnEmptiedSessionOverItsFile) {
  RealWindowHarness h;
  ASSERT_TRUE(h.runCameraInRecorder()) << "the run did not end";
  h.core->nudgeClip(0, 1.0);  // a correction by hand, so Clear asks before replacing it
  h.core->saveAs("Concert");
  const QString file = h.home.path("Documents/Quorvel/Sessions/Concert.qvl");
  ASSERT_TRUE(h.await([&] { return h.logged("Session saved: " + file); }));
  const QByteArray saved = fileBytes(file);
  ASSERT_FALSE(saved.isEmpty());
  h.platform.pressReturn = true;

  const struct {
    const char* name;
    std::function<void()> leave;
  } roads[] = {
      {"another session", [&] { h.window->openAction()->trigger(); }},
      {"the last session", [&] { h.sources()->restoreAction()->trigger(); }},
      {"a new session", [&] { h.window->newAction()->trigger(); }},
      {"quitting", [&] { ASSERT_TRUE(h.restart()); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    h.core->openSession(file);
    h.core->refresh();
    ASSERT_TRUE(h.await([&] { return h.core->snap().named && h.core->rows().size() == 1; }, 30));
    h.core->nudgeClip(0, 1.0);
    h.core->reloadSnapshot();
    ASSERT_TRUE(h.core->snap().unsavedEdits);
    h.ui.setScreen(Screen::Sources);
    h.platform.replaceAnswers = {true};
    QTest::mouseClick(h.sources()->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(h.await([&] { return h.core->snap().devices.empty() && !h.core->snap().hasResult; }, 30));

    const size_t asked = h.platform.saveQuestions.size();
    road.leave();
    settle();
    ASSERT_EQ(h.platform.saveQuestions.size(), asked + 1);
    const SaveQuestion& question = h.platform.saveQuestions.back();
    EXPECT_TRUE(question.text.contains("holds no devices or results")) << question.text.toStdString();
    EXPECT_EQ(question.save, "Save empty");
    h.ui.setOpenSheet(false);
    h.ui.setNameSheet(std::nullopt);
    EXPECT_EQ(fileBytes(file), saved) << "the session's file was written over";
  }
}

// A second window: another engine holds the data folder, so this one keeps no autosave and its
// untitled session lives nowhere else. Whichever way the user leaves it after a run and a
// correction, Escape keeps the session in the window and Return saves it under a name first.
TEST(SessionsReal, ASecondWindowNeverDropsAnUntitledSessionUnasked) {
  RealWindowHarness h;
  h.window.reset();
  h.core.reset();
  CEngineApi firstWindow;
  ASSERT_TRUE(firstWindow.create(h.dataFolder().toStdString(), std::nullopt));
  h.start();
  ASSERT_TRUE(h.core->snap().dataFolderInUse);
  ASSERT_TRUE(h.runCameraInRecorder()) << "the run did not end";
  h.core->nudgeClip(0, 1.0);
  // The first window's autosave, holding this untitled session: restored before each way out.
  const QString last = h.dataFolder() + "/sessions/last.qvl";
  h.core->command("saveSession", {{"path", last.toStdString()}});
  const QByteArray lastSaved = fileBytes(last);
  ASSERT_FALSE(lastSaved.isEmpty());
  const QString sessions = h.home.path("Documents/Quorvel/Sessions");

  const struct {
    const char* name;
    std::function<void()> leave;
    std::function<bool()> taken;
  } roads[] = {
      {"Ctrl+Q", [&] { h.window->quitAction()->trigger(); }, [&] { return !h.window->isVisible(); }},
      {"closing the window", [&] { h.window->close(); }, [&] { return !h.window->isVisible(); }},
      {"a new session", [&] { h.window->newAction()->trigger(); },
       [&] { return h.window->nameSheet() && h.ui.nameSheet() == NameSheetMode::New; }},
      {"another session", [&] { h.window->openAction()->trigger(); }, [&] { return h.window->openSheet(); }},
      {"the last session", [&] { h.sources()->restoreAction()->trigger(); },
       [&] { return h.engine->sentCommand("restoreAutoSave"); }},
  };
  int saves = 0;
  for (const auto& road : roads) {
    for (const bool byReturn : {false, true}) {
      SCOPED_TRACE(std::string(road.name) + (byReturn ? ", Return" : ", Escape"));
      if (!h.window->isVisible()) {
        h.window.reset();
        h.core.reset();
        h.start();
      }
      h.core->newSession({});
      h.core->restoreAutoSave();
      h.core->refresh();
      ASSERT_TRUE(h.await([&] { return h.core->snap().hasResult && h.core->rows().size() == 1; }, 30));
      h.core->nudgeClip(0, 1.0);
      h.core->refresh();
      ASSERT_FALSE(h.core->snap().named);
      h.ui.setScreen(Screen::Sources);
      h.engine->sent.clear();
      h.platform.pressReturn = byReturn;
      const size_t asked = h.platform.saveQuestions.size();

      road.leave();
      settle();
      ASSERT_EQ(h.platform.saveQuestions.size(), asked + 1) << "left without a question";
      EXPECT_FALSE(road.taken());
      if (!byReturn) {
        EXPECT_FALSE(h.window->nameSheet());
        EXPECT_TRUE(h.core->snap().hasResult && !h.core->snap().named);
        EXPECT_EQ(h.core->rows().size(), 1u);
      } else {
        NameSheet* sheet = h.window->nameSheet();
        ASSERT_TRUE(sheet);
        const QString file = sessions + QString("/Take %1.qvl").arg(++saves);
        QTest::keyClicks(sheet->field(), QString("Take %1").arg(saves));
        QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
        ASSERT_TRUE(h.await([&] { return road.taken() && h.logged("Session saved: " + file); }, 30))
            << file.toStdString();
        EXPECT_FALSE(fileBytes(file).isEmpty()) << file.toStdString();
      }
      EXPECT_EQ(fileBytes(last), lastSaved) << "this window wrote the autosave";
      if (NameSheet* sheet = h.window->nameSheet()) sheet->reject();
      if (OpenSheet* open = h.window->openSheet()) open->reject();
      settle();
    }
  }
}

}  // namespace
}  // namespace qvl::shell::test
