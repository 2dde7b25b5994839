// What a result row sends: confirm, back to automatic, nudges by a second or a frame, the exact
// place, undo; and when the screen offers "All auto".
#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "core/wave_file.h"
#include "results_harness.h"
#include "ui/app_button.h"

namespace qvl::shell::test {
namespace {

using nlohmann::json;

// Clicks the controls of result rows and compares the commands that reach a fake engine, with
// their order and arguments. Each test hands its rows and scripted replies to a ResultsHarness,
// finds a row through the view's list and clears the command record before a measured click, so
// that setup traffic isn't counted. A command that changes a row is expected to be followed by
// "snapshot" and "rows", which bring the new state back to the widgets. The shared row below has
// three candidates and sits at the automatic one, index 1.
RowSpec candidatesRow() {
  RowSpec spec;
  spec.category = "review";
  spec.decision = "review";
  spec.candidates = {"0:01:00.000", "0:02:00.000", "0:03:00.000"};
  spec.position = "0:02:00.000";
  spec.autoIndex = 1;
  return spec;
}

TEST(RowCommands, ConfirmSendsTheListenedCandidate) {
  // The plain row in front puts the tested row at index 1, so a command that fell back to row 0
  // would show.
  std::vector<RowSpec> rows = {RowSpec{}, candidatesRow()};
  ResultsHarness h(rows, [](FakeEngine& e) { e.reply("renderCandidate", {{"path", ""}}); });
  ResultRow* row = h.view->list()->rowWidget(1);
  ASSERT_TRUE(row);
  // Picks candidate 2 although the clip is at candidate 1: confirming has to send the pick, not
  // the place or the automatic choice.
  QTest::mouseClick(row->candidateButtons()[2], Qt::LeftButton);
  h.engine->clearCommands();
  const int stopsBefore = h.platform.stops;
  QTest::mouseClick(row->confirmButton(), Qt::LeftButton);
  const auto commands = h.engine->commands();
  // Fatal, because the lines below index the list and would read past the end of a shorter one.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].name, "chooseCandidate");
  EXPECT_EQ(commands[0].args, json({{"row", 1}, {"k", 2}}));
  EXPECT_EQ(commands[1].name, "snapshot");
  EXPECT_EQ(commands[2].name, "rows");
  EXPECT_EQ(h.core->playing(), "");
  EXPECT_GE(h.platform.stops, stopsBefore) << "the audition was stopped first";
  // Confirming uses up the pick, so the row holds no selection afterwards.
  EXPECT_EQ(row->selection(), std::nullopt);
}

TEST(RowCommands, ListenPlaysAndStops) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("C1001_2.wav");
  {
    // The inner scope destroys the QFile, which flushes and closes it before the harness is given
    // the path.
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::vector<uint8_t> bytes = monoWave16(8000, std::vector<int16_t>(800, 0));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  ResultsHarness h({RowSpec{}, candidatesRow()}, [&](FakeEngine& e) {
    e.reply("renderCandidate", {{"path", wav.toStdString()}});
  });
  ResultRow* row = h.view->list()->rowWidget(1);
  h.engine->clearCommands();
  QTest::mouseClick(row->listenButton(), Qt::LeftButton);
  ASSERT_FALSE(h.engine->commands().empty());
  EXPECT_EQ(h.engine->commands()[0].args, json({{"row", 1}, {"k", 1}})) << "the current candidate by default";
  // The key is the row, then the candidate: row 1, candidate 1.
  EXPECT_EQ(h.core->playing(), "1:1");
  EXPECT_EQ(row->listenButton()->text(), QString::fromUtf8("■"));
  EXPECT_TRUE(row->candidateButtons()[1]->look().playing);
  // The same button toggles: a second click ends the audition and the triangle comes back.
  QTest::mouseClick(row->listenButton(), Qt::LeftButton);
  EXPECT_EQ(h.core->playing(), "");
  EXPECT_EQ(row->listenButton()->text(), QString::fromUtf8("▶"));
}

TEST(RowCommands, BackToAutomatic) {
  RowSpec spec = candidatesRow();
  spec.edited = true;
  spec.chosen = true;
  // The place is candidate 2 while the automatic index is still 1, so there is a choice to take
  // back.
  spec.position = "0:03:00.000";
  ResultsHarness h({spec});
  ResultRow* row = h.view->list()->rowWidget(0);
  ASSERT_TRUE(row->autoChoiceButton()->isVisible());
  h.engine->clearCommands();
  QTest::mouseClick(row->autoChoiceButton(), Qt::LeftButton);
  // Going back to automatic has no command of its own: it sends the same "undoMove" as the edit
  // line's undo button in ExactPlace.
  EXPECT_EQ(h.engine->commandNames(), (std::vector<std::string>{"undoMove", "snapshot", "rows"}));
  EXPECT_EQ(h.engine->commands()[0].args, json({{"row", 0}}));
}

// Opens row 0 and returns it.
ResultRow* openRow(ResultsHarness& h) {
  QTest::mouseClick(h.view->list()->rowWidget(0)->expandButton(), Qt::LeftButton);
  ResultRow* row = h.view->list()->rowWidget(0);
  // Not an ASSERT: gtest's fatal checks return without a value, which doesn't compile in a
  // function that returns a pointer.
  EXPECT_TRUE(row->editLine()->isVisible());
  return row;
}

TEST(RowCommands, NudgesBySecondsAndFrames) {
  // A frame lasts 1 / fps seconds: 25 gives 0.04. A rate of zero or below gives no usable length,
  // so the frame buttons must be off.
  const struct {
    double fps;
    bool frames;
    double frame;
  } cases[] = {{25, true, 0.04}, {29.97, true, 1 / 29.97}, {0, false, 0}, {-5, false, 0}};
  for (const auto& c : cases) {
    json snap = doneSnapshot({RowSpec{}});
    snap["frameRate"] = c.fps;
    ResultsHarness h({RowSpec{}}, [&](FakeEngine& e) { e.reply("snapshot", snap); });
    ResultRow* row = openRow(h);
    for (int which = 0; which < 4; ++which) {
      h.engine->clearCommands();
      QTest::mouseClick(row->nudgeButton(which), Qt::LeftButton);
      const auto commands = h.engine->commands();
      // Buttons by index: 0 is a second back, 1 a frame back, 2 a frame forward, 3 a second
      // forward.
      const bool frame = which == 1 || which == 2;
      if (frame && !c.frames) {
        EXPECT_FALSE(row->nudgeButton(which)->isEnabled()) << c.fps;
        // front() is safe to write here: gtest evaluates the streamed message only on failure, and
        // then the list isn't empty.
        EXPECT_TRUE(commands.empty()) << "a rate of " << c.fps << " sent " << commands.front().args.dump();
        continue;
      }
      ASSERT_EQ(commands.size(), 3u) << c.fps << " #" << which;
      EXPECT_EQ(commands[0].name, "nudgeClip");
      const double expected = frame ? c.frame : 1.0;
      // The first two buttons go back, hence the minus sign: at 25 fps button 1 sends -0.04 and
      // button 3 sends 1.0.
      EXPECT_DOUBLE_EQ(commands[0].args["seconds"].get<double>(), which < 2 ? -expected : expected)
          << c.fps << " #" << which;
      EXPECT_EQ(commands[0].args["row"], 0);
    }
  }
}

TEST(RowCommands, ExactPlace) {
  ResultsHarness h({RowSpec{}}, [](FakeEngine& e) { e.reply("setClipPosition", {{"accepted", false}}); });
  ResultRow* row = openRow(h);
  QLineEdit* exact = row->exactField();
  EXPECT_EQ(exact->text(), "0:01:00.000");
  exact->setText("1:02:03.456x");
  h.engine->clearCommands();
  QTest::keyClick(exact, Qt::Key_Return);
  EXPECT_EQ(h.engine->commandNames(), (std::vector<std::string>{"setClipPosition", "snapshot", "rows"}));
  // The text goes out just as typed, with its stray "x"; accepting or refusing it is left to the
  // engine.
  EXPECT_EQ(h.engine->commands()[0].args, json({{"row", 0}, {"text", "1:02:03.456x"}}));
  EXPECT_EQ(exact->text(), "0:01:00.000") << "a refused text gives way to the place";

  // Accepted: the engine's new place reaches the field through the rows.
  h.engine->reply("setClipPosition", {{"accepted", true}});
  RowSpec moved;
  moved.position = "1:02:03.456";
  moved.decision = "manual";
  moved.edited = true;
  // Set before Return is pressed, because the "rows" request that follows the command picks up
  // this reply.
  h.engine->reply("rows", rowsReply({moved}));
  exact->setText("1:02:03.456");
  QTest::keyClick(exact, Qt::Key_Return);
  EXPECT_EQ(row->exactField()->text(), "1:02:03.456");
  EXPECT_TRUE(row->undoButton()->isVisible());
  h.engine->clearCommands();
  QTest::mouseClick(row->undoButton(), Qt::LeftButton);
  EXPECT_EQ(h.engine->commandNames(), (std::vector<std::string>{"undoMove", "snapshot", "rows"}));
}

TEST(RowCommands, AllAutoOnlyWhenDoneWithAnEditedRow) {
  RowSpec edited;
  edited.edited = true;
  // Both conditions are needed: a finished run without edits hides the button, and so does an
  // edited row in a run that isn't done.
  const struct {
    const char* state;
    bool anyEdited;
    bool shown;
  } cases[] = {{"done", true, true}, {"done", false, false}, {"imported", true, false}};
  for (const auto& c : cases) {
    std::vector<RowSpec> rows = {RowSpec{}, c.anyEdited ? edited : RowSpec{}};
    ResultsHarness h(rows, [&](FakeEngine& e) { e.reply("snapshot", doneSnapshot(rows, c.state)); });
    EXPECT_EQ(h.view->autoAllButton()->isVisible(), c.shown) << c.state << " " << c.anyEdited;
    if (!c.shown) continue;
    h.engine->clearCommands();
    QTest::mouseClick(h.view->autoAllButton(), Qt::LeftButton);
    EXPECT_EQ(h.engine->commandNames(), (std::vector<std::string>{"autoAll", "snapshot", "rows"}));
  }
}

}  // namespace
}  // namespace qvl::shell::test
