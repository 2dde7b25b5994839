#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include <gtest/gtest.h>

#include "appcore/app_core.h"
#include "appcore/core_events.h"
#include "appcore/core_lock.h"
#include "appcore/fake_runs.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using Lock = test::CoreLock;

// One recorder file from 100 s; clip i starts at 110 + 20 i with its alternative 30 s later and a
// pair result that also offers 60 s after the start of the file.
session::SessionResult reviewRun(int clips) {
  session::SessionResult result;
  result.ok = true;
  session::ReferenceFile reference;
  reference.name = "ZOOM0001.WAV";
  reference.start = 100.0;
  reference.duration = 600;
  result.references.push_back(reference);
  for (int i = 0; i < clips; ++i) {
    session::ClipRun clip;
    clip.path = "/media/Day 1/C00" + std::to_string(10 + i) + ".MP4";
    clip.label = "V1";
    clip.duration = 30;
    const double at = 110.0 + 20 * i;
    clip.placement.decision = sync::PlacementDecision::needsReview;
    clip.placement.devicePosition = at;
    clip.placement.alternativePosition = at + 30;
    clip.placement.precision = sync::OffsetPrecision::sample;
    sync::SyncResult pair;
    pair.status = sync::SyncStatus::ambiguous;
    pair.hasOffset = true;
    pair.offsetSeconds = at - 100.0;
    pair.alternativeOffset = 60.0;
    clip.results.push_back(pair);
    result.clips.push_back(clip);
  }
  return result;
}

class ReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLanguage("en");
    install({{"A1", reviewRun(3)}, {"A2", reviewRun(2)}});
    log.attach(core);
  }
  void TearDown() override { setLanguage("en"); }

  void install(std::vector<AppCore::Run> runs) {
    Lock lock(core);
    core.data->runs = std::move(runs);
    core.data->currentRecorder = 0;
    core.rebuildRows();
  }
  sync::ClipPlacement placement(int row) {
    Lock lock(core);
    return core.data->runs[static_cast<size_t>(core.data->currentRecorder)]
        .result.clips[static_cast<size_t>(row)]
        .placement;
  }
  void setBusy(bool busy) {
    Lock lock(core);
    core.data->busy = busy;
  }

  test::TempDir temp;
  test::FakeRuns fakes;
  AppCore core{temp.path() / "data", temp.path() / "docs", fakes.services()};
  test::EventLog log;
};

TEST_F(ReviewTest, ChoosingTwiceThenUndoingReturnsToTheRunsPlacement) {
  const std::vector<std::string> offered = core.rows()[0].candidates;
  ASSERT_EQ(offered, (std::vector<std::string>{"1:50.000", "2:20.000", "2:40.000"}));
  EXPECT_FALSE(core.canUndoMove(0));

  core.chooseCandidate(0, 2);
  const std::vector<test::RecordedEvent> events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, Event::rowChanged);
  EXPECT_EQ(events[0].index, 0);
  EXPECT_EQ(events[1].text, "C0010.MP4: placed where you chose");
  EXPECT_EQ(*placement(0).devicePosition, 160.0);
  EXPECT_EQ(*placement(0).alternativePosition, 110.0);  // the old place, 50 s away
  EXPECT_EQ(placement(0).decision, sync::PlacementDecision::placed);
  EXPECT_EQ(placement(0).note, "chosen by ear");
  EXPECT_EQ(placement(0).precision, sync::OffsetPrecision::sample);
  EXPECT_TRUE(core.canUndoMove(0));
  ResultRow row = core.rows()[0];
  EXPECT_EQ(row.decision, "chosen");
  EXPECT_TRUE(row.edited);
  EXPECT_EQ(row.candidates, offered);  // frozen at the first choice
  EXPECT_EQ(row.autoIndex, 0);         // the run's own place

  core.chooseCandidate(0, 1);
  EXPECT_EQ(*placement(0).devicePosition, 140.0);
  EXPECT_EQ(core.rows()[0].candidates, offered);

  log.clear();
  core.undoMove(0);
  EXPECT_EQ(log.codes(), (std::vector<Event>{Event::rowChanged, Event::message}));
  EXPECT_EQ(log.events()[1].text, "C0010.MP4: back to the place the program found");
  EXPECT_EQ(*placement(0).devicePosition, 110.0);
  EXPECT_EQ(*placement(0).alternativePosition, 140.0);
  EXPECT_EQ(placement(0).decision, sync::PlacementDecision::needsReview);
  EXPECT_FALSE(core.canUndoMove(0));
  row = core.rows()[0];
  EXPECT_FALSE(row.edited);
  EXPECT_EQ(row.candidates, offered);
  EXPECT_EQ(row.autoIndex, 0);
}

TEST_F(ReviewTest, ACandidateNearTheCurrentPlaceKeepsTheAlternative) {
  {
    Lock lock(core);
    core.data->candidateCache[{0, 0}] = {110.3, 125.0};
  }
  core.chooseCandidate(0, 0);
  EXPECT_EQ(*placement(0).devicePosition, 110.3);
  EXPECT_EQ(*placement(0).alternativePosition, 140.0);
}

TEST_F(ReviewTest, TypedPositionsMoveTheClipByHand) {
  // The same place: accepted without change.
  EXPECT_TRUE(core.setClipPosition(0, "1:50"));
  EXPECT_TRUE(log.events().empty());
  EXPECT_FALSE(core.canUndoMove(0));

  // No alternative near the old place: the old place becomes the alternative.
  {
    Lock lock(core);
    core.data->runs[0].result.clips[0].placement.alternativePosition.reset();
    core.data->runs[0].result.clips[0].placement.byTime = true;
    core.data->runs[0].result.clips[0].single = true;
  }
  EXPECT_TRUE(core.setClipPosition(0, "−0:01,5"));
  EXPECT_EQ(*placement(0).devicePosition, -1.5);
  EXPECT_EQ(*placement(0).alternativePosition, 110.0);
  EXPECT_EQ(placement(0).note, "moved by hand");
  EXPECT_FALSE(placement(0).byTime);
  EXPECT_EQ(placement(0).precision, sync::OffsetPrecision::none);
  EXPECT_EQ(core.rows()[0].decision, "manual");
  EXPECT_EQ(log.codes(), (std::vector<Event>{Event::rowChanged, Event::message}));
  EXPECT_EQ(log.events()[1].text, "C0010.MP4: placed by hand");
  {
    Lock lock(core);
    EXPECT_FALSE(core.data->runs[0].result.clips[0].single);
  }

  // An alternative within half a second of the old place stays.
  {
    Lock lock(core);
    core.data->runs[0].result.clips[1].placement.alternativePosition = 130.2;
  }
  EXPECT_TRUE(core.setClipPosition(1, "200"));
  EXPECT_EQ(*placement(1).alternativePosition, 130.2);
}

TEST_F(ReviewTest, AMovedClipKeepsTheRunsCandidatesWithItsOwnPlaceAfterThem) {
  const std::vector<std::string> offered = core.rows()[0].candidates;
  ASSERT_EQ(offered, (std::vector<std::string>{"1:50.000", "2:20.000", "2:40.000"}));
  const auto withOwn = [&](const std::string& own) {
    std::vector<std::string> list = offered;
    list.push_back(own);
    return list;
  };

  // Typed within a fraction of a second of the program's place: both stay, the mark stays on the
  // program's, and the alternative behind them is not pushed out.
  ASSERT_TRUE(core.setClipPosition(0, "1:50.040"));
  ResultRow row = core.rows()[0];
  EXPECT_EQ(row.position, "1:50.040");
  EXPECT_EQ(row.candidates, withOwn("1:50.040"));
  EXPECT_EQ(row.autoIndex, 0);

  // Nudged on: the own place follows, the run's places stay where they were.
  core.nudgeClip(0, 1.0);
  EXPECT_EQ(core.rows()[0].candidates, withOwn("1:51.040"));

  // Its own place is a candidate like the others: choosing another and coming back works by index.
  core.chooseCandidate(0, 1);
  EXPECT_EQ(*placement(0).devicePosition, 140.0);
  EXPECT_EQ(core.rows()[0].candidates, withOwn("1:51.040"));
  core.chooseCandidate(0, 3);
  EXPECT_NEAR(*placement(0).devicePosition, 111.04, 1e-9);
  EXPECT_EQ(core.rows()[0].autoIndex, 0);

  // Typed onto one of the run's places: listed once.
  ASSERT_TRUE(core.setClipPosition(1, "2:40"));
  row = core.rows()[1];
  EXPECT_EQ(row.candidates, (std::vector<std::string>{"2:10.000", "2:40.000"}));
  EXPECT_EQ(row.autoIndex, 0);
}

// A nudge adds the user's place to what the row offered: a row that offered no places stays a
// plain row with Undo, and shows none of the run's places it never showed.
TEST_F(ReviewTest, NudgingAPlainRowKeepsItPlain) {
  {
    Lock lock(core);
    core.data->runs[0].result.clips[0].placement.decision = sync::PlacementDecision::placed;
    core.rebuildRows();
  }
  ASSERT_TRUE(core.rows()[0].candidates.empty());
  core.nudgeClip(0, 1.0);
  ResultRow row = core.rows()[0];
  EXPECT_EQ(row.position, "1:51.000");
  EXPECT_EQ(row.decision, "manual");
  EXPECT_TRUE(row.candidates.empty());
  EXPECT_EQ(row.autoIndex, -1);
  EXPECT_TRUE(row.edited);
  EXPECT_TRUE(core.canUndoMove(0));

  core.undoMove(0);
  row = core.rows()[0];
  EXPECT_EQ(row.position, "1:50.000");
  EXPECT_EQ(row.decision, "placed");
  EXPECT_TRUE(row.candidates.empty());
}

// A place typed after a choice by ear joins the places fixed at that choice: the closed row, which
// shows its places instead of its position, still shows where the clip sits.
TEST_F(ReviewTest, APlaceTypedAfterAChoiceJoinsThePlacesOfTheRow) {
  core.chooseCandidate(0, 1);
  ASSERT_TRUE(core.setClipPosition(0, "14:04.500"));
  ResultRow row = core.rows()[0];
  EXPECT_EQ(row.position, "14:04.500");
  EXPECT_EQ(row.candidates, (std::vector<std::string>{"1:50.000", "2:20.000", "2:40.000", "14:04.500"}));
  EXPECT_EQ(row.autoIndex, 0);

  // Confirmed by its number as any other place; chosen away, the row lists where the clip is now.
  core.chooseCandidate(0, 3);
  EXPECT_EQ(*placement(0).devicePosition, 844.5);
  EXPECT_EQ(core.rows()[0].candidates.size(), 4u);
  core.chooseCandidate(0, 2);
  EXPECT_EQ(*placement(0).devicePosition, 160.0);
  EXPECT_EQ(core.rows()[0].candidates, (std::vector<std::string>{"1:50.000", "2:20.000", "2:40.000"}));
}

// Back to the automatic choice, all at once or row by row, no place the user typed stays among the
// row's places, whether it was typed before a choice by ear, after one, or with none.
TEST_F(ReviewTest, BackToAutoLeavesNoTypedPlaceAmongThePlaces) {
  const auto typed = [&](int row) {
    ASSERT_TRUE(core.setClipPosition(row, "4:24.443"));
    ASSERT_TRUE(core.setClipPosition(row, "4:30.200"));
  };
  const auto ownPlace = [&](int row) {
    return static_cast<int>(core.rows()[static_cast<size_t>(row)].candidates.size()) - 1;
  };
  const std::vector<std::function<void(int)>> edits = {
      typed,
      [&](int row) {  // the typed place confirmed by its number, then another typed
        ASSERT_TRUE(core.setClipPosition(row, "4:24.443"));
        core.chooseCandidate(row, ownPlace(row));
        ASSERT_TRUE(core.setClipPosition(row, "4:30.200"));
      },
      [&](int row) {  // typed, then one of the run's places chosen
        ASSERT_TRUE(core.setClipPosition(row, "4:24.443"));
        core.chooseCandidate(row, 1);
      },
      [&](int row) {  // chosen first, then typed twice
        core.chooseCandidate(row, 1);
        typed(row);
      },
  };
  for (const bool rowByRow : {false, true}) {
    {
      Lock lock(core);
      core.data->clearReview();
    }
    install({{"A1", reviewRun(static_cast<int>(edits.size()))}});
    const std::vector<ResultRow> found = core.rows();
    for (size_t row = 0; row < edits.size(); ++row) edits[row](static_cast<int>(row));
    if (rowByRow) {
      for (size_t row = 0; row < edits.size(); ++row) core.undoMove(static_cast<int>(row));
    } else {
      EXPECT_EQ(core.autoAll(), static_cast<int>(edits.size()));
    }
    for (size_t row = 0; row < edits.size(); ++row) {
      const ResultRow now = core.rows()[row];
      EXPECT_EQ(now.candidates, found[row].candidates) << "row " << row << (rowByRow ? " undone" : " all auto");
      EXPECT_EQ(now.autoIndex, 0) << row;
      EXPECT_EQ(now.position, found[row].position) << row;
      EXPECT_FALSE(now.edited) << row;
    }
  }
}

// Nothing done by hand goes unasked: a run or Clear that would replace hand edits changes
// nothing until the caller says they may be replaced.
TEST_F(ReviewTest, ARunOrClearReplacesHandEditsOnlyWhenAsked) {
  {
    Lock lock(core);
    core.devices.list.push_back({"A1", false, {"/media/Zoom/ZOOM0001.WAV"}, "/media/Zoom", true});
    core.devices.list.push_back(
        {"V1", true, {"/media/Day 1/C0010.MP4", "/media/Day 1/C0011.MP4"}, "/media/Day 1", true});
  }
  EXPECT_EQ(core.handEdits(), 0);
  core.setClipPosition(0, "5");
  core.chooseCandidate(1, 0);  // the program's own place, confirmed
  core.setCurrentRecorder(1);
  core.nudgeClip(0, 1.0);
  EXPECT_EQ(core.handEdits(), 3);
  EXPECT_EQ(core.snapshot().handEdits, 3);

  log.clear();
  EXPECT_EQ(core.start(), StartOutcome::handEdits);
  EXPECT_FALSE(core.clearDevices());
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(fakes.recorderRuns, 0);
  EXPECT_EQ(core.devices.list.size(), 2u);
  EXPECT_EQ(core.state(), "done");
  EXPECT_EQ(*placement(0).devicePosition, 111.0);
  EXPECT_TRUE(core.canUndoMove(0));

  // Undone by hand, nothing is left to replace.
  EXPECT_EQ(core.autoAll(), 1);
  core.setCurrentRecorder(0);
  EXPECT_EQ(core.autoAll(), 2);
  EXPECT_EQ(core.handEdits(), 0);
  core.setClipPosition(0, "5");

  EXPECT_EQ(core.start(true), StartOutcome::started);
  ASSERT_TRUE(log.waitFor(Event::finished, 1));
  EXPECT_EQ(fakes.recorderRuns, 1);
  EXPECT_EQ(core.handEdits(), 0);
  EXPECT_FALSE(core.canUndoMove(0));
  core.setClipPosition(0, "7");
  EXPECT_TRUE(core.clearDevices(true));
  EXPECT_TRUE(core.devices.list.empty());
}

// Every row as the window gets it, with whether its move can be undone: what it shows and offers.
std::vector<std::string> rowStates(const AppCore& core) {
  std::vector<std::string> states;
  const std::vector<ResultRow> rows = core.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const ResultRow& r = rows[i];
    std::string text = r.fileName + " | " + r.camera + " | " + r.decision + " | " + r.category + " | " + r.position +
                       " | " + r.duration + " | " + r.note + " | " + r.alternative + " | " + r.precision + " | " +
                       r.drift + " | places";
    for (const std::string& place : r.candidates) text += " " + place;
    text += " | chosen " + std::to_string(r.chosen) + " edited " + std::to_string(r.edited) + " auto " +
            std::to_string(r.autoIndex) + " undo " + std::to_string(core.canUndoMove(static_cast<int>(i)));
    states.push_back(std::move(text));
  }
  return states;
}

// Saved and opened again, or restored from the autosave, every row looks and acts as it did: its
// places, the program's mark, the user's place and the undo, over every state a row can be in.
TEST_F(ReviewTest, AReopenedSessionShowsAndActsAsBefore) {
  session::SessionResult result = reviewRun(8);
  result.clips[0].placement.decision = sync::PlacementDecision::placed;  // plain, untouched
  result.clips[1].placement.decision = sync::PlacementDecision::placed;  // plain, nudged
  result.clips[5].placement = {};                                        // not found
  result.clips[5].placement.decision = sync::PlacementDecision::notFound;
  result.clips[6].placement.note = "best guess by sound";  // a best guess, untouched
  install({{"A1", result}, {"A2", reviewRun(2)}});
  core.setCurrentRecorder(1);
  core.nudgeClip(1, 2.0);  // an edit of the other run
  core.setCurrentRecorder(0);
  core.nudgeClip(1, 0.5);
  ASSERT_TRUE(core.setClipPosition(2, "2:33.250"));  // typed
  core.chooseCandidate(3, 2);                        // another place chosen by ear
  core.chooseCandidate(4, 0);                        // the program's place confirmed
  core.chooseCandidate(7, 1);                        // chosen, then nudged off the places
  core.nudgeClip(7, -1.0);

  const fs::path file = temp.path() / "sessions" / "Review.qvl";
  ASSERT_EQ(core.saveSession(file), SaveOutcome::saved);
  core.flushAutoSave();  // the last edit's autosave, written by the writer's thread
  const std::vector<std::string> before = rowStates(core);

  AppCore reopened{temp.path() / "other" / "data", temp.path() / "other" / "docs", fakes.services()};
  reopened.openSession(file);
  AppCore restored{temp.path() / "data", temp.path() / "docs", fakes.services()};
  restored.restoreAutoSave();
  for (AppCore* other : {&reopened, &restored}) {
    EXPECT_EQ(rowStates(*other), before);
    EXPECT_EQ(other->handEdits(), core.handEdits());
  }

  // And they act alike: one place chosen, then everything back to the program's choice.
  for (AppCore* each : {&core, &reopened, &restored}) {
    each->chooseCandidate(6, 1);
    each->undoMove(2);
    each->autoAll();
  }
  const std::vector<std::string> undone = rowStates(core);
  EXPECT_EQ(rowStates(reopened), undone);
  EXPECT_EQ(rowStates(restored), undone);
  for (AppCore* each : {&core, &reopened, &restored}) each->setCurrentRecorder(1);
  EXPECT_EQ(rowStates(reopened), rowStates(core));
  EXPECT_TRUE(reopened.canUndoMove(1));
}

TEST_F(ReviewTest, UndoingAMoveGivesBackTheClipsRecordingOrderMark) {
  const auto single = [&](int row) {
    Lock lock(core);
    return core.data->runs[0].result.clips[static_cast<size_t>(row)].single;
  };
  {
    Lock lock(core);
    core.data->runs[0].result.clips[0].single = true;
    core.data->runs[0].result.clips[1].single = true;
  }
  core.setClipPosition(0, "5");
  core.setClipPosition(1, "6");
  ASSERT_FALSE(single(0));
  ASSERT_FALSE(single(1));

  core.undoMove(0);
  EXPECT_TRUE(single(0));
  EXPECT_EQ(core.autoAll(), 1);
  EXPECT_TRUE(single(1));
}

TEST_F(ReviewTest, TextThatIsNoTimeIsReportedAsTyped) {
  for (const std::string typed : {"abc", "1:2:3:4", "nan", ""}) {
    log.clear();
    EXPECT_FALSE(core.setClipPosition(0, typed));
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_FALSE(log.events()[0].ok);
    EXPECT_EQ(log.events()[0].text, "This is not a time: " + typed);
  }
  EXPECT_EQ(*placement(0).devicePosition, 110.0);
}

TEST_F(ReviewTest, NudgesGoThroughTheTypedPosition) {
  {
    Lock lock(core);
    core.data->runs[0].result.clips[0].placement.devicePosition = 10.0;
  }
  core.nudgeClip(0, 0.0);
  EXPECT_TRUE(log.events().empty());
  core.nudgeClip(0, -2.5);
  EXPECT_EQ(*placement(0).devicePosition, 7.5);
  EXPECT_EQ(placement(0).note, "moved by hand");
  EXPECT_EQ(log.codes(), (std::vector<Event>{Event::rowChanged, Event::message}));

  log.clear();
  {
    Lock lock(core);
    core.data->runs[0].result.clips[1].placement.devicePosition.reset();
  }
  core.nudgeClip(1, 1.0);  // nothing to nudge from
  EXPECT_TRUE(log.events().empty());
}

TEST_F(ReviewTest, RefusalsAreSilent) {
  setBusy(true);
  core.chooseCandidate(0, 0);
  EXPECT_FALSE(core.setClipPosition(0, "5"));
  core.nudgeClip(0, 1);
  EXPECT_EQ(core.autoAll(), 0);
  EXPECT_TRUE(core.renderCandidate(0, 0).empty());
  setBusy(false);
  core.chooseCandidate(0, 3);
  core.chooseCandidate(0, -1);
  core.chooseCandidate(3, 0);
  core.chooseCandidate(-1, 0);
  EXPECT_FALSE(core.setClipPosition(5, "5"));
  core.undoMove(0);
  EXPECT_TRUE(core.renderCandidate(0, 9).empty());
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(*placement(0).devicePosition, 110.0);

  // The undo question is answered during a run, but the undo waits.
  core.setClipPosition(0, "5");
  setBusy(true);
  EXPECT_TRUE(core.canUndoMove(0));
  core.undoMove(0);
  EXPECT_EQ(*placement(0).devicePosition, 5.0);
  setBusy(false);
  EXPECT_FALSE(core.canUndoMove(7));
}

TEST_F(ReviewTest, AutoAllRestoresOnlyTheShownRun) {
  core.setClipPosition(0, "5");
  core.chooseCandidate(2, 1);
  core.setCurrentRecorder(1);
  core.setClipPosition(1, "9");
  core.setCurrentRecorder(0);
  log.clear();

  EXPECT_EQ(core.autoAll(), 2);
  EXPECT_EQ(log.codes(), (std::vector<Event>{Event::stateChanged, Event::message}));
  EXPECT_EQ(log.events()[1].text, "Back to the automatic choice: 2");
  EXPECT_EQ(*placement(0).devicePosition, 110.0);
  EXPECT_EQ(*placement(2).devicePosition, 150.0);
  log.clear();
  EXPECT_EQ(core.autoAll(), 0);
  EXPECT_TRUE(log.events().empty());

  core.setCurrentRecorder(1);
  EXPECT_TRUE(core.canUndoMove(1));
  EXPECT_EQ(*placement(1).devicePosition, 9.0);
}

// Every hand edit reaches the autosave, quietly: quitting after it loses nothing.
TEST_F(ReviewTest, EveryEditKeepsTheAutoSaveCurrent) {
  const fs::path autoSave = core.settings.autoSavePath();
  const auto storedPosition = [&](int row) -> std::optional<double> {
    core.flushAutoSave();
    std::string error;
    const std::optional<SessionFileData> stored = readSessionFile(autoSave, &error);
    EXPECT_TRUE(stored) << error;
    if (!stored) return std::nullopt;
    return stored->runs.at(0).result.clips.at(static_cast<size_t>(row)).placement.devicePosition;
  };
  struct Step {
    const char* what;
    std::function<void()> edit;
    int row;
    double position;
  };
  const std::vector<Step> steps = {
      {"choose", [&] { core.chooseCandidate(0, 2); }, 0, 160.0},
      {"nudge", [&] { core.nudgeClip(0, 1.0); }, 0, 161.0},
      {"type", [&] { core.setClipPosition(1, "2:00.5"); }, 1, 120.5},
      {"undo", [&] { core.undoMove(0); }, 0, 110.0},
      {"all auto", [&] { core.autoAll(); }, 1, 130.0},
  };
  for (const Step& step : steps) {
    log.clear();
    step.edit();
    EXPECT_EQ(storedPosition(step.row), step.position) << step.what;
    EXPECT_EQ(log.count(Event::sessionSaved), 0) << step.what;
  }

  // With the setting off the file is left as it was.
  {
    Lock lock(core);
    core.settings.values.autoSave = false;
  }
  core.setClipPosition(2, "3:00");
  EXPECT_EQ(storedPosition(2), 150.0);
}

// A failed autosave is said, so the user knows the edits are not kept.
TEST_F(ReviewTest, AFailedAutoSaveAfterAnEditIsReported) {
  fs::create_directories(core.settings.autoSavePath());  // a folder where the file should be
  core.setClipPosition(0, "5");
  core.flushAutoSave();
  const test::RecordedEvent saved = log.last(Event::sessionSaved);
  EXPECT_EQ(saved.event, Event::sessionSaved);
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.text, arg(tr("m_write_failed"), {utf8(core.settings.autoSavePath())}));
}

TEST_F(ReviewTest, AFailedAuditionIsAFailureEvenWithoutAReason) {
  RunServices services = fakes.services();
  session::PreviewResult answer;
  services.renderPreview = [&answer](const session::SessionResult&, const session::ClipRun&, double, const fs::path&,
                                     double) { return answer; };
  AppCore auditioning(temp.path() / "data", temp.path() / "docs", services);
  {
    Lock lock(auditioning);
    auditioning.data->runs = {{"A1", reviewRun(1)}};
    auditioning.rebuildRows();
  }
  test::EventLog events;
  events.attach(auditioning);
  answer = {false, "", 0, 20};
  EXPECT_TRUE(auditioning.renderCandidate(0, 0).empty());
  answer = {false, "в этом месте у рекордера нет записи", 0, 20};
  EXPECT_TRUE(auditioning.renderCandidate(0, 0).empty());
  answer = {true, "", 11.2, 7.6};
  EXPECT_EQ(auditioning.renderCandidate(0, 1), temp.path() / "data" / "preview" / "C0010_2.wav");
  const auto seen = events.events();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].ok);
  EXPECT_EQ(seen[0].text, "Could not prepare the listening check: ");
  EXPECT_EQ(seen[1].text, "Could not prepare the listening check: the recorder has no recording at this place");
  EXPECT_TRUE(seen[2].ok);
  EXPECT_EQ(seen[2].text,
            "Place 2: camera on the left, recorder on the right (7 s from the middle of the clip). A match sounds "
            "centred, without echo.");
}

TEST_F(ReviewTest, TheAuditionRendersOutsideTheCoresLock) {
  // Rendering decodes seconds of sound: meanwhile another thread's command must get the core.
  RunServices services = fakes.services();
  AppCore* core = nullptr;
  bool lockFree = false;
  services.renderPreview = [&](const session::SessionResult&, const session::ClipRun& clip, double, const fs::path&,
                               double) {
    lockFree = std::async(std::launch::async, [&] {
                 test::CoreLock lock(*core, std::try_to_lock);
                 return lock.lock.owns_lock();
               }).get();
    EXPECT_EQ(clip.path.stem(), "C0010");
    return session::PreviewResult{true, "", 1.0, 1.0};
  };
  AppCore auditioning(temp.path() / "data", temp.path() / "docs", services);
  core = &auditioning;
  {
    Lock lock(auditioning);
    auditioning.data->runs = {{"A1", reviewRun(1)}};
    auditioning.rebuildRows();
  }
  EXPECT_FALSE(auditioning.renderCandidate(0, 0).empty());
  EXPECT_TRUE(lockFree);
}

TEST(ReviewAudition, WritesAStereoWaveNamedAfterTheClip) {
  setLanguage("en");
  test::TempDir temp;
  const fs::path clipFile = temp.path() / "C0012.MP4";
  fs::copy_file(test::fixture("shoot_V1_C0001.mp4"), clipFile);  // soundtrack 30-60 s
  session::SessionResult result;
  result.ok = true;
  session::ReferenceFile reference;
  reference.path = test::fixture("shoot_rec_0001.wav");  // soundtrack 0-480 s
  reference.name = "shoot_rec_0001.wav";
  reference.duration = 480;
  reference.start = 0.0;
  result.references.push_back(reference);
  session::ClipRun clip;
  clip.path = clipFile;
  clip.duration = 30;
  clip.placement.decision = sync::PlacementDecision::needsReview;
  clip.placement.devicePosition = 30.0;
  result.clips.push_back(clip);

  AppCore core(temp.path() / "data", {});
  {
    Lock lock(core);
    core.data->runs = {{"A1", result}};
    core.rebuildRows();
  }
  test::EventLog log;
  log.attach(core);
  const fs::path wav = core.renderCandidate(0, 0);
  ASSERT_EQ(wav, temp.path() / "data" / "preview" / "C0012_1.wav");
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_TRUE(log.events()[0].ok) << log.events()[0].text;
  EXPECT_NE(log.events()[0].text.find("(20 s from the middle"), std::string::npos);

  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 44u);
  // RIFF/WAVE, PCM, 2 channels, 48000 Hz, 192000 bytes a second, 4-byte frames, 16 bits.
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(20, 16), std::string("\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00", 16));
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(bytes.size(), 44u + 4u * 48000u * 20u);
}

}  // namespace
}  // namespace qvl::appcore
