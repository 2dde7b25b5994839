/*
 * Drives the application core through saving, opening, importing, listing and exporting sessions,
 * with real files in a temporary folder. The core reports through a listener that appends to a
 * list guarded by a mutex, and the tests compare the event codes as plain numbers along with the
 * final message. Reading the codes empties the list, so a test that also needs the message reads
 * that first, and a bare read throws away the events of the preparation. Stored sessions are built
 * by helpers and written straight to disk, which lets the opening tests control exactly what the
 * file holds.
 */
#include "appcore/app_core.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/core_lock.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "support/file_size_limit.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;

// One event as the listener received it, without its last number. The code is kept as an int so
// that whole sequences can be compared with short lists.
struct Seen {
  int event;
  bool ok;
  std::string text;
};

// An application core over a fresh data folder and Documents folder, recording its events.
class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLanguage("en");
    core = std::make_unique<AppCore>(temp.path() / "data", temp.path() / "docs");
    core->setListener([this](Event event, bool ok, const std::string& text, int) {
      // The core may call the listener from another thread, so both the writing and the reading of
      // the list take this mutex.
      std::lock_guard lock(seenMutex);
      seen.push_back({static_cast<int>(event), ok, text});
    });
  }
  void TearDown() override { setLanguage("en"); }

  // Returns the codes since the previous call and clears the list, so each check covers just the
  // steps in between.
  std::vector<int> events() {
    std::lock_guard lock(seenMutex);
    std::vector<int> codes;
    for (const Seen& s : seen) codes.push_back(s.event);
    seen.clear();
    return codes;
  }
  // Leaves the list as it is. With no events it gives the code -1 and ok false, which matches no
  // real success.
  Seen last() {
    std::lock_guard lock(seenMutex);
    return seen.empty() ? Seen{-1, false, {}} : seen.back();
  }
  // The file holds a single letter: it exists under the right name but cannot be decoded as media.
  fs::path media(const std::string& name) {
    const fs::path file = temp.path() / "media" / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
  }
  fs::path writeText(const std::string& name, const std::string& text) {
    const fs::path file = temp.path() / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // Taken from the core itself, so the tests do not repeat where it keeps named sessions; the name
  // passed in does not matter.
  fs::path sessionsDir() { return core->sessionPathFor("x").parent_path(); }

  test::TempDir temp;
  std::unique_ptr<AppCore> core;
  std::mutex seenMutex;
  std::vector<Seen> seen;
};

// A stored run of `clips` placed camera clips on one recorder.
SavedRun storedRun(const std::string& label, int clips) {
  SavedRun run;
  run.label = label;
  run.result.ok = true;
  run.result.references.push_back({"/rec/R1.WAV", "R1.WAV", 600, 0.0, 0, "order"});
  for (int i = 0; i < clips; ++i) {
    session::ClipRun clip;
    clip.path = "/cam/C000" + std::to_string(i) + ".MP4";
    clip.label = "CamA";
    clip.duration = 10;
    clip.placement.clip = clip.path.filename().native();
    clip.placement.decision = sync::PlacementDecision::placed;
    // Clips are 10 long and start at 0, 20, 40 and so on, so they do not overlap on the recorder.
    clip.placement.devicePosition = 20.0 * i;
    run.result.clips.push_back(clip);
  }
  return run;
}

// Each run gets two clips and the label A1, A2 and so on, while the device list stays at one
// camera and one recorder. The title, frame rate and parking flag are the values that the opening
// test looks for afterwards.
SessionFileData storedSession(int runs) {
  SessionFileData d;
  d.devices.push_back({"V1", true, {"/cam/C0000.MP4"}, "cam", true});
  d.devices.push_back({"A1", false, {"/rec/R1.WAV"}, "rec", true});
  for (int i = 0; i < runs; ++i) d.runs.push_back(storedRun("A" + std::to_string(i + 1), 2));
  d.title = "Stored";
  d.frameRate = 50;
  d.parkUnsynced = false;
  return d;
}

TEST_F(SessionsTest, SessionPathForTable) {
  // Outer white space is trimmed, and separators, reserved characters and control characters each
  // become a dash. A name with nothing left falls back to the program's name. The control
  // character case needs its explicit length of 6 because a zero byte would end the string, and
  // its literal is split so that the c is not read as part of the hex escape. Two dots plus the
  // extension give three dots in a row.
  const struct {
    std::string name, file;
  } cases[] = {
      {"  Concert: day 2/3  ", "Concert- day 2-3.qvl"},
      {"a.b", "a.b.qvl"},
      {"Концерт é", "Концерт é.qvl"},
      {"", "Quorvel.qvl"},
      {" \t\n ", "Quorvel.qvl"},
      {"a\\b*c?d\"e<f>g|h", "a-b-c-d-e-f-g-h.qvl"},
      {std::string("a\0b\x1f"
                   "c\x7f",
                   6),
       "a-b-c-.qvl"},
      {"..", "...qvl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = core->sessionPathFor(c.name);
    EXPECT_EQ(file.filename().native(), c.file);
    EXPECT_EQ(file.parent_path(), sessionsDir());
  }
  // 300 bytes of two-byte letters are cut at 200 bytes, between letters.
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "ж";
  const std::string stem = core->sessionPathFor(longName).stem().native();
  EXPECT_EQ(stem.size(), 200u);
  EXPECT_EQ(stem, longName.substr(0, 200));
  std::string odd = "x" + longName;  // the 200th byte is the first half of a letter
  // One byte for the x and 99 letters of two bytes make 199. A 100th letter would end at 201, so
  // the cut steps back instead of leaving half of it.
  EXPECT_EQ(core->sessionPathFor(odd).stem().native(), odd.substr(0, 199));
}

TEST_F(SessionsTest, SaveEventsAndIdentity) {
  // A session that has neither name nor file cannot be saved in place; the answer tells the caller
  // to ask for a name, and no event is sent.
  EXPECT_EQ(core->save(), SaveOutcome::untitled);
  EXPECT_TRUE(events().empty());
  const fs::path gig = sessionsDir() / "Gig.qvl";
  core->saveSession(gig);
  // The leading 3 comes when the session takes on a new name. Saving again to the same file,
  // below, gives just 7 and 4.
  EXPECT_EQ(events(), (std::vector<int>{3, 7, 4}));
  EXPECT_EQ(core->title(), "Gig");
  EXPECT_TRUE(core->named());
  ASSERT_TRUE(readSessionFile(gig, nullptr));
  EXPECT_EQ(core->save(), SaveOutcome::saved);
  EXPECT_EQ(last().text, "Session saved: " + gig.native());
  EXPECT_EQ(events(), (std::vector<int>{7, 4}));

  // A successful autosave is quiet: it sends 7 without the message event 4, and the session keeps
  // its own title instead of becoming "last".
  core->saveSession(temp.path() / "data" / "sessions" / "last.qvl");
  EXPECT_EQ(events(), (std::vector<int>{7}));
  EXPECT_EQ(core->title(), "Gig");
  EXPECT_EQ(core->sessionPathFor("Gig"), gig);

  // A name of blanks counts as no name and changes nothing, while the next one is trimmed before
  // it becomes both title and file name.
  EXPECT_EQ(core->saveAs("   "), SaveOutcome::untitled);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(core->saveAs(" Night "), SaveOutcome::saved);
  EXPECT_EQ(events(), (std::vector<int>{3, 7, 4}));
  EXPECT_EQ(core->title(), "Night");
  EXPECT_TRUE(fs::exists(sessionsDir() / "Night.qvl"));
}

// "save" and "saveAs" answer whether the file was written now; every failed write is told, the
// autosave's included.
TEST_F(SessionsTest, SaveAnswersOnlyWhatWasWritten) {
  ASSERT_EQ(core->saveAs("Gig"), SaveOutcome::saved);
  const fs::path gig = sessionsDir() / "Gig.qvl";
  events();
  {
    // The limit makes session writes fail for as long as this object lives. It ends with the
    // block, and the save at the end of the test succeeds again.
    const test::FileSizeLimit full(16);
    EXPECT_EQ(core->save(), SaveOutcome::failed);
    EXPECT_EQ(events(), (std::vector<int>{7, 4}));
    EXPECT_FALSE(last().ok);
    // saveAs names the session before it writes, so the 3 is sent and the title stays Night
    // although the write failed. The later plain save therefore creates Night.qvl.
    EXPECT_EQ(core->saveAs("Night"), SaveOutcome::failed);
    EXPECT_EQ(events(), (std::vector<int>{3, 7, 4}));
    const fs::path autoSave = temp.path() / "data" / "sessions" / "last.qvl";
    EXPECT_EQ(core->saveSession(autoSave), SaveOutcome::failed);
    const Seen told = last();
    // Unlike a successful autosave, a failed one also sends the message event 4, so that the user
    // learns of it.
    EXPECT_EQ(events(), (std::vector<int>{7, 4}));
    EXPECT_FALSE(told.ok);
    EXPECT_EQ(told.text, "Could not write the file: " + autoSave.native());
  }
  {
    test::CoreLock lock(*core);
    // Set by hand to stand for a run in progress. Both kinds of save are then refused before
    // anything changes, so no event is sent.
    core->data->busy = true;
  }
  EXPECT_EQ(core->save(), SaveOutcome::busy);
  EXPECT_EQ(core->saveAs("Later"), SaveOutcome::busy);  // refused: the session keeps its name
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(core->title(), "Night");
  {
    test::CoreLock lock(*core);
    core->data->busy = false;
  }
  EXPECT_EQ(core->save(), SaveOutcome::saved);
  EXPECT_TRUE(fs::exists(sessionsDir() / "Night.qvl"));
  EXPECT_FALSE(fs::exists(sessionsDir() / "Later.qvl"));
}

TEST_F(SessionsTest, FailedSaveKeepsIdentity) {
  // The parent is an ordinary file, so nothing can be created beneath it, whatever rights the test
  // runs with.
  const fs::path blocked = writeText("blocker", "x") / "Gig.qvl";
  core->saveSession(blocked);
  const Seen failure = last();
  // No 3 here: saveSession takes over the name from the path only once the write has succeeded, so
  // the session remains unnamed.
  EXPECT_EQ(events(), (std::vector<int>{7, 4}));
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(failure.text, "Could not write the file: " + blocked.native());
  EXPECT_FALSE(core->named());
  EXPECT_EQ(core->title(), "");
}

// One camera file whose name is not UTF-8 must not make the session unsaveable.
TEST_F(SessionsTest, NotUtf8DevicePathSavesAndOpensAgain) {
  // The bytes FF and FE do not occur in valid UTF-8, so this name cannot be stored as plain text
  // without some special treatment.
  const fs::path odd = media("\xff\xfe.mov");
  core->addPaths("camera", {odd});
  events();
  EXPECT_EQ(core->saveSession(sessionsDir() / "Odd.qvl"), SaveOutcome::saved);
  EXPECT_EQ(events(), (std::vector<int>{3, 7, 4}));
  EXPECT_EQ(core->saveAs("Odd"), SaveOutcome::saved);
  // Emptied first, so that the device found below can only have come from the file, with its path
  // the same byte for byte.
  core->clearDevices();
  core->openSession(sessionsDir() / "Odd.qvl");
  ASSERT_EQ(core->devices.list.size(), 1u);
  EXPECT_EQ(core->devices.list[0].files, std::vector<fs::path>{odd});
}

TEST_F(SessionsTest, NewSessionAndReset) {
  core->addPaths("camera", {media("C0001.MP4")});
  events();
  core->newSession("  ");
  EXPECT_EQ(last().text, "New session");
  // A blank name still starts a new session, but an unnamed one. The message event 4 comes last,
  // which is why its text is read just before this line.
  EXPECT_EQ(events(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(core->devices.list.empty());
  EXPECT_FALSE(core->named());
  EXPECT_EQ(core->title(), "");

  core->newSession(" Gig ");
  EXPECT_EQ(last().text, "New session “Gig”");
  EXPECT_EQ(core->title(), "Gig");
  EXPECT_TRUE(core->named());
  EXPECT_FALSE(fs::exists(sessionsDir() / "Gig.qvl"));  // made by the first save
  core->reset();
  // The list was not emptied after the second new session, so its five codes come first; the reset
  // adds 0 and 1. It clears the work but keeps the name.
  EXPECT_EQ(events(), (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
  EXPECT_EQ(core->title(), "Gig");
  EXPECT_TRUE(core->named());
}

TEST_F(SessionsTest, OpenSessionEventsAndState) {
  const fs::path twoRuns = sessionsDir() / "Two.qvl";
  SessionFileData two = storedSession(2);
  // The file has two runs, with indexes 0 and 1, so 5 is out of range and opening must bring it
  // down to the last run, 1.
  two.currentRecorder = 5;
  ASSERT_TRUE(writeSessionFile(twoRuns, two, nullptr));
  core->openSession(twoRuns);
  EXPECT_EQ(events(), (std::vector<int>{0, 1, 2, 3, 0, 5}));
  EXPECT_EQ(core->currentRecorder(), 1);
  EXPECT_EQ(core->state(), "done");
  // Two rows and not four: they show the clips of the current run, not those of both runs
  // together.
  EXPECT_EQ(core->rows().size(), 2u);
  EXPECT_EQ(core->title(), "Stored");
  EXPECT_EQ(core->frameRate(), 50);
  EXPECT_FALSE(core->parkUnsynced());

  SessionFileData bare = storedSession(0);
  // Without a stored title the session is called after its file, here Bare.
  bare.title.clear();
  const fs::path devicesOnly = sessionsDir() / "Bare.qvl";
  ASSERT_TRUE(writeSessionFile(devicesOnly, bare, nullptr));
  core->openSession(devicesOnly);
  // With no runs there is no result to show, so the sequence ends with the message event 4 instead
  // of 5 and the state is idle.
  EXPECT_EQ(events(), (std::vector<int>{0, 1, 2, 3, 0, 4}));
  EXPECT_EQ(core->title(), "Bare");
  EXPECT_EQ(core->state(), "idle");

  // Opening the autosave keeps the session path; a later save writes there.
  ASSERT_TRUE(writeSessionFile(temp.path() / "data" / "sessions" / "last.qvl", storedSession(1), nullptr));
  core->restoreAutoSave();
  EXPECT_EQ(events(), (std::vector<int>{0, 1, 2, 3, 0, 5}));
  EXPECT_EQ(core->sessionPathFor("Bare"), devicesOnly);
  core->save();
  EXPECT_EQ(events(), (std::vector<int>{7, 4}));
  // This file was written with no runs. Finding one now shows that the save put the restored
  // content there and not back into the autosave.
  EXPECT_EQ(readSessionFile(devicesOnly, nullptr)->runs.size(), 1u);

  // An unreadable file changes nothing.
  core->openSession(writeText("bad.qvl", "[]"));
  const Seen failure = last();
  EXPECT_EQ(events(), (std::vector<int>{5}));
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(failure.text, "This is not a Quorvel session file");
  EXPECT_EQ(core->rows().size(), 2u);
}

// Two clips of a run with one path, each moved by hand from its own review: each keeps its own
// places and undo, as clips of different paths do.
TEST_F(SessionsTest, ClipsSharingAPathKeepTheirOwnReviews) {
  // Builds, opens and reads back the same session with a chosen path for its second clip. The
  // result holds the candidates of both rows, then the position of each row after its undo, so two
  // calls can be compared as a whole.
  const auto opened = [this](const std::string& secondPath) {
    SessionFileData d = storedSession(1);
    session::SessionResult& result = d.runs[0].result;
    result.clips[1].path = secondPath;
    d.runs[0].reviews.resize(2);
    for (size_t i = 0; i < 2; ++i) {
      sync::ClipPlacement& placement = result.clips[i].placement;
      ClipReview& review = d.runs[0].reviews[i];
      review.automatic = placement;
      review.automatic->decision = sync::PlacementDecision::needsReview;
      // The numbers keep the two clips apart: the automatic places are 100 and 300, the other
      // candidates 150 and 350, and the positions set by hand 50 and 250. A review taken from the
      // wrong clip would show up in the result.
      review.automatic->devicePosition = 100.0 + 200 * i;
      review.places = std::vector<double>{100.0 + 200 * i, 150.0 + 200 * i};
      placement.devicePosition = 50.0 + 200 * i;
      placement.note = "moved by hand";
    }
    const fs::path file = sessionsDir() / "Shared.qvl";
    EXPECT_TRUE(writeSessionFile(file, d, nullptr));
    core->openSession(file);
    std::vector<std::vector<std::string>> states;
    for (const ResultRow& row : core->rows()) states.push_back(row.candidates);
    for (int row = 0; row < 2; ++row) {
      EXPECT_TRUE(core->canUndoMove(row));
      core->undoMove(row);
      states.push_back({core->rows().at(static_cast<size_t>(row)).position});
    }
    return states;
  };
  const auto apart = opened("/cam/C0001.MP4");
  const auto shared = opened("/cam/C0000.MP4");
  // Without this the next check would prove little, since two rows with equal candidates could be
  // swapped unnoticed.
  EXPECT_NE(apart[0], apart[1]);
  EXPECT_EQ(shared, apart);
}

// The message names the session as the user knows it: a session file by its name, the autosave
// (whose file name is the program's own) by the title stored in it.
TEST_F(SessionsTest, OpenedMessageNamesTheSession) {
  const fs::path autoSave = temp.path() / "data" / "sessions" / "last.qvl";
  // The title Stored is in Gig.qvl as well, yet the message uses the file name there. For the
  // autosave the title decides, and an empty one is replaced by a word in the current language.
  const struct {
    const char* name;
    fs::path file;
    std::string title, language, text;
  } cases[] = {
      {"a session file", sessionsDir() / "Gig.qvl", "Stored", "en", "Session opened: Gig.qvl"},
      {"the autosave", autoSave, "Stored", "en", "Session opened: Stored"},
      {"the autosave without a title", autoSave, "", "en", "Session opened: Untitled"},
      {"the autosave without a title, in Russian", autoSave, "", "ru", "Сессия открыта: Без названия"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before opening, because the message is worded at that moment; TearDown goes back to
    // English.
    setLanguage(c.language);
    SessionFileData stored = storedSession(1);
    stored.title = c.title;
    ASSERT_TRUE(writeSessionFile(c.file, stored, nullptr));
    core->openSession(c.file);
    const Seen opened = last();
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.text, c.text);
  }
}

TEST_F(SessionsTest, OpenSessionWithATimelineThatIsGone) {
  SessionFileData stored = storedSession(1);
  // The timeline is stored as a path, and no file is ever written at this one.
  stored.importedXml = temp.path() / "gone.fcpxml";
  const fs::path file = sessionsDir() / "Imported.qvl";
  ASSERT_TRUE(writeSessionFile(file, stored, nullptr));
  core->openSession(file);
  const Seen failure = last();
  // The session's devices, title and settings are taken over as usual, but the closing 5 carries a
  // failure. The state stays idle even though the file also holds a run.
  EXPECT_EQ(events(), (std::vector<int>{0, 1, 2, 3, 5}));
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(core->state(), "idle");
  EXPECT_EQ(core->title(), "Stored");
}

// A small timeline with one clip on the main line, one on lane 1 and one on lane -1. The @ marks
// are placeholders for the media folder, and the frame duration gives 100000 frames a second so
// that the import has to refuse it.
const char* kTimeline = R"(<?xml version="1.0"?><fcpxml version="1.10"><resources>)"
                        R"(<format id="r1" frameDuration="1/100000s"/>)"
                        R"(<asset id="a" src="file://@/media/A001.mov" hasVideo="1" hasAudio="1"/>)"
                        R"(<asset id="b" src="file://@/media/B001.mov" hasVideo="1"/>)"
                        R"(<asset id="s" src="file://@/media/S001.wav" hasAudio="1"/>)"
                        R"(</resources><library><event name="Day"><project name="Cut"><sequence><spine>)"
                        R"(<asset-clip ref="a" offset="0s" duration="10s"/>)"
                        R"(<asset-clip ref="b" lane="1" offset="2s" duration="5s"/>)"
                        R"(<asset-clip ref="s" lane="-1" offset="1s" duration="8s"/>)"
                        R"(</spine></sequence></project></event></library></fcpxml>)";

// Works on its own copy of the text. The search resumes one character after the start of the
// inserted folder, so the folder itself must not contain an @.
std::string withFolder(std::string text, const fs::path& folder) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
    text.replace(at, 1, folder.native());
  return text;
}

TEST_F(SessionsTest, ImportXmlAsTheResultAndSaveIt) {
  for (const char* name : {"A001.mov", "B001.mov", "S001.wav"}) media(name);
  const fs::path xml = writeText("Cut.fcpxml", withFolder(kTimeline, temp.path()));
  // Set before the import, so that a rate taken from the timeline would be noticed.
  core->setFrameRate(30);
  core->importXml(xml);
  const Seen loaded = last();
  EXPECT_EQ(events(), (std::vector<int>{0, 5}));
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.text, "XML timeline loaded: 3 clips");
  EXPECT_EQ(core->state(), "imported");
  EXPECT_EQ(core->frameRate(), 30);  // 100000 fps is no frame rate

  const fs::path file = sessionsDir() / "Cut.qvl";
  core->saveSession(file);
  // The session stores where the timeline is, not its content, which is why opening it later
  // depends on that file. After the reset the link is gone and the next save stores an empty path.
  EXPECT_EQ(readSessionFile(file, nullptr)->importedXml, xml);
  core->reset();
  core->saveSession(file);
  EXPECT_TRUE(readSessionFile(file, nullptr)->importedXml.empty());

  core->importXml(writeText("bad.fcpxml", "not xml"));
  const Seen failure = last();
  // In order: 3, 7, 4 from the first save, 0, 1 from the reset, 7, 4 from the second save, which
  // needs no new name, and 5 from the failed import.
  EXPECT_EQ(events(), (std::vector<int>{3, 7, 4, 0, 1, 7, 4, 5}));
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(core->state(), "idle");
}

TEST_F(SessionsTest, SavedSessionsNewestFirst) {
  ASSERT_TRUE(writeSessionFile(sessionsDir() / "Old.qvl", storedSession(2), nullptr));
  SessionFileData untitled = storedSession(1);
  untitled.title.clear();
  ASSERT_TRUE(writeSessionFile(sessionsDir() / "New.qvl", untitled, nullptr));
  // Both files were written moments apart, so the older one is moved back two hours to make the
  // order certain.
  fs::last_write_time(sessionsDir() / "Old.qvl", fs::file_time_type::clock::now() - std::chrono::hours(2));
  // This entry and the three below must stay out of the list: an extension in capitals, a folder,
  // a file cut short, and a name that is nothing but the extension.
  ASSERT_TRUE(writeSessionFile(sessionsDir() / "Take.QVL", storedSession(1), nullptr));
  fs::create_directory(sessionsDir() / "x.qvl");
  std::ofstream(sessionsDir() / "broken.qvl") << "{";
  std::ofstream(sessionsDir() / ".qvl") << "{}";

  const std::vector<AppCore::SavedSession> list = core->savedSessions();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].title, "New");
  // Clips are summed over the runs, two in each: one run gives 2 here and two runs give 4 for the
  // older file.
  EXPECT_EQ(list[0].clips, 2);
  EXPECT_EQ(list[1].title, "Stored");
  EXPECT_EQ(list[1].path, sessionsDir() / "Old.qvl");
  EXPECT_EQ(list[1].devices, 2);
  EXPECT_EQ(list[1].clips, 4);
  EXPECT_GT(list[0].modified, list[1].modified);
  // The time is in seconds as std::time counts them, not in the units or epoch of the file clock,
  // and may be a minute off.
  EXPECT_NEAR(static_cast<double>(list[0].modified), static_cast<double>(std::time(nullptr)), 60);
}

TEST_F(SessionsTest, AutoSaveAndNamedFilesExist) {
  EXPECT_FALSE(core->hasAutoSave());
  // The autosave is recognised by its place and name in the data folder, so writing that file is
  // enough for it to be found.
  core->saveSession(temp.path() / "data" / "sessions" / "last.qvl");
  EXPECT_TRUE(core->hasAutoSave());
  EXPECT_FALSE(core->sessionExists(" Gig "));
  core->saveAs("Gig");
  EXPECT_TRUE(core->sessionExists(" Gig "));
}

TEST_F(SessionsTest, ImportedTimelineExportsOneAnglePerTrack) {
  for (const char* name : {"A001.mov", "B001.mov", "S001.wav"}) media(name);
  RunServices services;
  // The files hold one letter each, so their properties are made up here: the extension decides
  // whether there is video, and 10 s covers the longest clip of the timeline.
  services.describeMedia = [](const fs::path& path, const audio::MeasuredChannels*) {
    exporter::ExportMedia m;
    m.path = path;
    m.name = path.filename().native();
    m.ok = true;
    m.hasVideo = path.extension() == ".mov";
    m.hasAudio = true;
    m.width = 1920;
    m.height = 1080;
    m.sampleRate = 48000;
    m.channels = 2;
    m.audioStreams = 1;
    m.duration = Rational(10, 1);
    return m;
  };
  // A separate core, because the services are handed over at construction and the fixture's core
  // was built without them.
  AppCore exporting(temp.path() / "data", temp.path() / "docs", services);
  exporting.importXml(writeText("Cut.fcpxml", withFolder(kTimeline, temp.path())));
  ASSERT_EQ(exporting.state(), "imported");
  const fs::path target = temp.path() / "out" / "Cut export.fcpxml";
  fs::create_directories(target.parent_path());
  ASSERT_EQ(exporting.exportTo("fcpxml", target), WriteOutcome::written);
  std::ifstream in(target);
  const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  size_t angles = 0;
  // Counts opening tags only, since a closing tag has a slash after the bracket and does not
  // match.
  for (size_t at = xml.find("<mc-angle"); at != std::string::npos; at = xml.find("<mc-angle", at + 1)) ++angles;
  EXPECT_EQ(angles, 3u);  // V1, lane 1 and lane -1
}

}  // namespace
}  // namespace qvl::appcore
