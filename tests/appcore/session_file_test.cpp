/*
 * Writes sessions to disk and reads them back, checking both the bytes of the file and each value
 * that returns. One path round-trips fullSession and compares it field by field through
 * expectSameData; the other feeds hand-written JSON, built by session and oneClip, to the reader
 * and states what is kept, replaced by a default, left out or refused. Table rows share one order:
 * write the file, read it, compare the error text, then run the row's own check if data came back.
 * Error texts are compared in English, so the fixture sets the language before a test starts.
 * Files are made in the fixture's temporary folder.
 */
#include "appcore/session_file.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "appcore/text_table.h"
#include "support/file_size_limit.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using sync::PlacementDecision;

// Binary mode keeps the bytes as they are, which the comparison with golden files needs. A file
// that cannot be opened gives an empty string, not a failure.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text has left its buffer before
// a reader opens the file. An existing file is replaced whole; the folder must already exist.
void writeAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every kind of value the file holds, optionals present and absent, a confidence that is not a
// number and texts outside ASCII.
SessionFileData fullSession() {
  SessionFileData d;
  d.devices.push_back(
      {"V1", true, {"/media/Day 1/CamA/C0001.MP4", "/media/Day 1/CamA/C0002.MP4"}, "2 files · CamA", true});
  // The second device turns both flags off and has no files, so that false and an empty list pass
  // through the file as well.
  d.devices.push_back({"A1", false, {}, "Звук «Зал»", false});

  SavedRun recorder;
  recorder.label = "A1";
  session::SessionResult& r = recorder.result;
  r.ok = true;
  // A fraction is kept here because whole seconds alone would not show an origin that had been
  // rounded on the way.
  r.timelineOrigin = 1718035200.5;
  r.warnings = {"C0003.MP4: no audio stream"};
  r.references.push_back({"/media/Zoom/ZOOM0001.WAV", "ZOOM0001.WAV", 3600.25, 0.0, 0.0, "bext"});
  // This recorder file lacks one of its two starts while the other is 3600.25, the end of the file
  // before it. The two must stay apart in the session file: an absent start may not come back as 0
  // or as the other value.
  r.references.push_back({"/media/Zoom/ZOOM0002.WAV", "ZOOM0002.WAV", 12.0, std::nullopt, 3600.25, "order"});
  session::ClipRun placed;
  placed.path = "/media/Day 1/CamA/C0001.MP4";
  placed.label = "CamA";
  placed.duration = 61.44;
  // The values are given by position, in the same order in which expectSamePlacement compares
  // them. A member added in the middle of ClipPlacement shifts all that follow, so this list must
  // change with it. The NaN stands for a confidence that JSON has no number for.
  placed.placement = {"C0001.MP4",
                      61.44,
                      PlacementDecision::placedByOrder,
                      12.345,
                      true,
                      "ZOOM0001.WAV",
                      12.345,
                      sync::SyncStatus::verified,
                      sync::OffsetPrecision::sample,
                      0.02,
                      std::numeric_limits<double>::quiet_NaN(),
                      sync::TimingKind::drift,
                      1.5,
                      300.0,
                      "chosen by ear"};
  // push_back copies, so placed is still whole below, where the review of this clip starts from
  // its placement.
  r.clips.push_back(placed);
  session::ClipRun lost;
  lost.path = "/media/Day 1/CamA/C0002.MP4";
  lost.label = "CamA";
  lost.duration = 5;
  // The group and the story unit read as -1 when they are missing, so 2 and 3 show that they were
  // really stored. The negative group position shows that a sign survives.
  lost.soundGroup = 2;
  lost.groupPosition = -1.25;
  lost.storyUnit = 3;
  lost.single = true;
  // The rest of this placement stays at its defaults, which covers positions that are absent.
  lost.placement.clip = "C0002.MP4";
  r.clips.push_back(lost);
  r.skipped.push_back({"/media/Day 1/CamA/C0003.MP4", "CamA", true});
  // The first clip was chosen by ear from the places its run offered; the second offered none.
  ClipReview chosen;
  // The two lists differ by 42.5, so a reader that filled one from the other would be noticed.
  chosen.places = std::vector<double>{300.0, 12.345, 42.5};
  chosen.placesAtChoice = std::vector<double>{300.0, 12.345};
  chosen.automatic = placed.placement;
  // The automatic answer mirrors the final one: position 300.0 with 12.345 as the alternative,
  // against 12.345 with 300.0 in the clip. Mixing up the two placements, or the two positions
  // within one, cannot pass the comparison.
  chosen.automatic->decision = PlacementDecision::needsReview;
  chosen.automatic->devicePosition = 300.0;
  chosen.automatic->alternativePosition = 12.345;
  chosen.automatic->confidence = 0.5;
  chosen.automatic->note = "several candidate places fit between the neighbouring clips";
  chosen.automaticSingle = true;
  ClipReview none;
  // A list that is present but empty is not the same as no list. The optional is set here, and the
  // file has to keep that difference.
  none.places = std::vector<double>{};
  // Reviews run parallel to clips: entry 0 belongs to the first clip and entry 1 to the second. A
  // review left out would move the later ones to the wrong clip.
  recorder.reviews = {chosen, none};
  d.runs.push_back(recorder);

  SavedRun empty;
  // A run with nothing but a label and its ok flag makes the writer produce empty lists inside a
  // run, not just at the top level.
  empty.label = "Камеры";
  empty.result.ok = true;
  d.runs.push_back(empty);

  d.title = "Концерт: день 2";
  d.importedXml = "/media/Проект.fcpxml";
  // An index of 1 and, below, a false parkUnsynced differ from the 0 and true of an empty session,
  // so a lost key shows up as a difference.
  d.currentRecorder = 1;
  d.frameRate = 25;
  d.parkUnsynced = false;
  return d;
}

// Doubles are compared exactly, with no tolerance, so the file must carry enough digits to restore
// the same bits for values such as 12.345. NaN is unequal even to itself: a placement with a NaN
// confidence fails here, and callers put the expected 0 in first. EXPECT is used throughout so
// that one run reports all the fields that differ.
void expectSamePlacement(const sync::ClipPlacement& a, const sync::ClipPlacement& b) {
  EXPECT_EQ(a.clip, b.clip);
  EXPECT_EQ(a.durationSeconds, b.durationSeconds);
  EXPECT_EQ(a.decision, b.decision);
  EXPECT_EQ(a.devicePosition, b.devicePosition);
  EXPECT_EQ(a.byTime, b.byTime);
  EXPECT_EQ(a.referenceFile, b.referenceFile);
  EXPECT_EQ(a.offsetInFile, b.offsetInFile);
  EXPECT_EQ(a.pairStatus, b.pairStatus);
  EXPECT_EQ(a.precision, b.precision);
  EXPECT_EQ(a.uncertaintyMs, b.uncertaintyMs);
  EXPECT_EQ(a.confidence, b.confidence);
  EXPECT_EQ(a.timing, b.timing);
  EXPECT_EQ(a.timingChangeMs, b.timingChangeMs);
  EXPECT_EQ(a.alternativePosition, b.alternativePosition);
  EXPECT_EQ(a.note, b.note);
}

// The sizes are checked with ASSERT because the loops index both sides by the size of the first. A
// failed ASSERT leaves this function only; the calling test goes on, but is marked as failed.
// ASSERT also requires the function to return void.
void expectSameData(const SessionFileData& a, const SessionFileData& b) {
  ASSERT_EQ(a.devices.size(), b.devices.size());
  for (size_t i = 0; i < a.devices.size(); ++i) {
    EXPECT_EQ(a.devices[i].label, b.devices[i].label);
    EXPECT_EQ(a.devices[i].camera, b.devices[i].camera);
    EXPECT_EQ(a.devices[i].files, b.devices[i].files);
    EXPECT_EQ(a.devices[i].source, b.devices[i].source);
    EXPECT_EQ(a.devices[i].enabled, b.devices[i].enabled);
  }
  // The label and the reviews belong to the saved run, the rest to the session result inside it,
  // hence the two ways of reaching the values below.
  ASSERT_EQ(a.runs.size(), b.runs.size());
  for (size_t i = 0; i < a.runs.size(); ++i) {
    const session::SessionResult& x = a.runs[i].result;
    const session::SessionResult& y = b.runs[i].result;
    EXPECT_EQ(a.runs[i].label, b.runs[i].label);
    EXPECT_EQ(x.ok, y.ok);
    EXPECT_EQ(x.warnings, y.warnings);
    EXPECT_EQ(x.timelineOrigin, y.timelineOrigin);
    // Each inner list gets its own size check before its loop, for the same reason as the outer
    // ones.
    ASSERT_EQ(x.references.size(), y.references.size());
    for (size_t k = 0; k < x.references.size(); ++k) {
      EXPECT_EQ(x.references[k].path, y.references[k].path);
      EXPECT_EQ(x.references[k].name, y.references[k].name);
      EXPECT_EQ(x.references[k].duration, y.references[k].duration);
      EXPECT_EQ(x.references[k].start, y.references[k].start);
      EXPECT_EQ(x.references[k].arbitrationStart, y.references[k].arbitrationStart);
      EXPECT_EQ(x.references[k].timeSource, y.references[k].timeSource);
    }
    ASSERT_EQ(x.clips.size(), y.clips.size());
    for (size_t k = 0; k < x.clips.size(); ++k) {
      EXPECT_EQ(x.clips[k].path, y.clips[k].path);
      EXPECT_EQ(x.clips[k].label, y.clips[k].label);
      EXPECT_EQ(x.clips[k].duration, y.clips[k].duration);
      EXPECT_EQ(x.clips[k].soundGroup, y.clips[k].soundGroup);
      EXPECT_EQ(x.clips[k].groupPosition, y.clips[k].groupPosition);
      EXPECT_EQ(x.clips[k].storyUnit, y.clips[k].storyUnit);
      EXPECT_EQ(x.clips[k].single, y.clips[k].single);
      expectSamePlacement(x.clips[k].placement, y.clips[k].placement);
    }
    ASSERT_EQ(a.runs[i].reviews.size(), b.runs[i].reviews.size());
    for (size_t k = 0; k < a.runs[i].reviews.size(); ++k) {
      const ClipReview& p = a.runs[i].reviews[k];
      const ClipReview& q = b.runs[i].reviews[k];
      // Comparing the optionals themselves tells an absent list from an empty one. The index is
      // added to the message because the printed expression names k but not its value.
      EXPECT_EQ(p.places, q.places) << k;
      EXPECT_EQ(p.placesAtChoice, q.placesAtChoice) << k;
      // Both sides must agree on having an automatic placement before the next line dereferences
      // them. If neither has one, there is nothing more to compare.
      ASSERT_EQ(p.automatic.has_value(), q.automatic.has_value()) << k;
      if (p.automatic) expectSamePlacement(*p.automatic, *q.automatic);
      EXPECT_EQ(p.automaticSingle, q.automaticSingle) << k;
    }
    ASSERT_EQ(x.skipped.size(), y.skipped.size());
    for (size_t k = 0; k < x.skipped.size(); ++k) {
      EXPECT_EQ(x.skipped[k].path, y.skipped[k].path);
      EXPECT_EQ(x.skipped[k].label, y.skipped[k].label);
      EXPECT_EQ(x.skipped[k].noAudio, y.skipped[k].noAudio);
    }
  }
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.importedXml, b.importedXml);
  EXPECT_EQ(a.currentRecorder, b.currentRecorder);
  EXPECT_EQ(a.frameRate, b.frameRate);
  EXPECT_EQ(a.parkUnsynced, b.parkUnsynced);
}

class SessionFile : public ::testing::Test {
 protected:
  // Runs before each test. The expected error texts below are the English ones, and another test
  // may have left a different language set.
  void SetUp() override { setLanguage("en"); }
  test::TempDir temp;
};

TEST_F(SessionFile, WritesTheGoldenFileAndReadsItBack) {
  // Neither sessions nor deep exists yet; the writer has to create both.
  const fs::path file = temp.path() / "sessions" / "deep" / "Gig.qvl";  // folders made on the way
  // The text is a marker: a successful call must leave the caller's string alone, not clear it.
  std::string error = "untouched";
  ASSERT_TRUE(writeSessionFile(file, fullSession(), &error));
  EXPECT_EQ(error, "untouched");
  // Comparing bytes pins the key order, indentation and number format too, which a comparison of
  // parsed values would let change unnoticed.
  EXPECT_EQ(readAll(file), readAll(fs::path(QVL_APPCORE_TEST_DATA) / "session_golden.qvl"));
  // The suffix is added to the full name, giving Gig.qvl.tmp beside the target. No such file may
  // stay behind after a successful write.
  EXPECT_FALSE(fs::exists(file.native() + ".tmp"));

  const std::optional<SessionFileData> back = readSessionFile(file, &error);
  ASSERT_TRUE(back);
  EXPECT_EQ(error, "untouched");
  // A fresh copy is changed, not the data that was written, because the NaN cannot compare equal
  // and does not survive the file.
  SessionFileData want = fullSession();
  want.runs[0].result.clips[0].placement.confidence = 0;  // written as null, read as the default
  expectSameData(*back, want);
}

// A file written before clips kept their review opens with every clip as it was stored, and
// without review: its rows then offer what the placement alone tells.
TEST_F(SessionFile, AFileWrittenBeforeReviewsWereKeptStillOpens) {
  std::string error;
  const std::optional<SessionFileData> back =
      readSessionFile(fs::path(QVL_APPCORE_TEST_DATA) / "session_golden_before_review.qvl", &error);
  ASSERT_TRUE(back) << error;
  SessionFileData want = fullSession();
  want.runs[0].result.clips[0].placement.confidence = 0;
  // The first run has two clips, so two blank reviews are expected: the reader keeps the lists
  // parallel even when the file says nothing. The second run has no clips and so no reviews.
  want.runs[0].reviews = {ClipReview{}, ClipReview{}};
  expectSameData(*back, want);
}

// The expected text is the format's smallest complete file: all top-level keys are written even at
// their defaults, in alphabetical order. The rate appears as 25.0 because it is a double, and no
// line end follows the last brace.
TEST_F(SessionFile, EmptySessionWritesEmptyArrays) {
  const fs::path file = temp.path() / "empty.qvl";
  // Passing a null error pointer is allowed; the return value alone then tells the outcome.
  ASSERT_TRUE(writeSessionFile(file, {}, nullptr));
  EXPECT_EQ(readAll(file),
            "{\n  \"currentRecorder\": 0,\n  \"devices\": [],\n  \"format\": \"Quorvel session\",\n"
            "  \"frameRate\": 25.0,\n  \"importedXml\": \"\",\n  \"parkUnsynced\": true,\n  \"runs\": [],\n"
            "  \"title\": \"\",\n  \"version\": 1\n}");
}

// One row of a reader table. An expected error also means that no data may come back, so rows that
// fail need no check.
struct ReadCase {
  const char* what;
  std::string content;  // the file's bytes; "<missing>" for no file
  std::string error;    // expected failure text, empty for success
  // Runs after a successful read only. Left empty, the row tests just the error text and whether
  // data came back.
  std::function<void(const SessionFileData&)> check = {};
};

// Puts the given members behind a valid format and version 1, so that a row tests its own keys and
// not the header. The members are raw JSON without outer braces; the comma is added only if there
// are some, since a trailing one would make the JSON invalid.
std::string session(const std::string& members) {
  return R"({"format": "Quorvel session", "version": 1)" + (members.empty() ? "" : ", " + members) + "}";
}

// Wraps the members in one clip of one run. The run has no recorder files, which matters for
// review places, as these are judged by the recorder's times.
std::string oneClip(const std::string& clipMembers) {
  return session(R"("runs": [{"clips": [{)" + clipMembers + "}]}]");
}

// The result points into the given data and lives no longer than it. at() throws if the run or
// clip is missing, which fails the test instead of reading past the end.
const sync::ClipPlacement& firstPlacement(const SessionFileData& d) {
  return d.runs.at(0).result.clips.at(0).placement;
}

TEST_F(SessionFile, ReaderTable) {
  const fs::path file = temp.path() / "case.qvl";
  const std::string notSession = "This is not a Quorvel session file";
  // The truncated row cuts after 30 bytes, just behind the comma that follows the format. The
  // right format is therefore there, yet the file is refused because the JSON as a whole does not
  // parse. The same goes for 1e400, which the parser rejects, while 1e300 parses and is judged as
  // a version.
  const ReadCase cases[] = {
      {"missing file", "<missing>", "Could not open the file: " + file.native()},
      {"empty file", "", notSession},
      {"truncated file", session(R"("title": "x")").substr(0, 30), notSession},
      {"top-level array", "[1, 2]", notSession},
      {"top-level string", "\"Quorvel session\"", notSession},
      {"format differs in letter case", R"({"format": "Quorvel Session", "version": 1})", notSession},
      {"a review that is no object", oneClip(R"("path": "/c.MP4", "review": 5)"), "",
       [](const SessionFileData& d) {
         // The wrong review is not an error, and it still takes its slot: entry 0 exists, with
         // nothing set.
         const ClipReview& review = d.runs.at(0).reviews.at(0);
         EXPECT_FALSE(review.places || review.placesAtChoice || review.automatic || review.automaticSingle);
       }},
      {"review places that no recording has are left out",
       session(R"("runs": [{"reference": [{"start": 0, "duration": 10}], "clips": [{)"
               R"("review": {"places": [1.5, "2", null, 1e13, -3], "placesAtChoice": {"a": 1},)"
               R"( "automatic": [], "automaticSingle": 1}}]}])"),
       "",
       [](const SessionFileData& d) {
         const ClipReview& review = d.runs.at(0).reviews.at(0);
         // Of the five entries, the text "2" is not converted, null is no number and 1e13 is far
         // out of reach. 1.5 lies within the 10-second recorder file, and -3 just before its
         // start, which a place may do.
         EXPECT_EQ(review.places, (std::vector<double>{1.5, -3}));
         EXPECT_FALSE(review.placesAtChoice);
         EXPECT_FALSE(review.automatic);
         // A 1 is not taken for true; the flag needs a JSON boolean.
         EXPECT_FALSE(review.automaticSingle);
       }},
      {"no format", R"({"version": 1})", notSession},
      {"a number beyond the double range", R"({"format": "Quorvel session", "frameRate": 1e400})", notSession},
      {"version 2", R"({"format": "Quorvel session", "version": 2})",
       "The session file is from a newer version of the program"},
      {"a version too large for an int", R"({"format": "Quorvel session", "version": 1e300})",
       "The session file is from a newer version of the program"},
      {"version 1.7", R"({"format": "Quorvel session", "version": 1.7})", ""},
      {"no version, no other keys", R"({"format": "Quorvel session"})", "",
       [](const SessionFileData& d) {
         // A missing version is accepted, and the format alone is enough to open a file. What
         // follows are the defaults that later rows fall back to.
         EXPECT_TRUE(d.devices.empty());
         EXPECT_TRUE(d.runs.empty());
         EXPECT_EQ(d.frameRate, 25);
         EXPECT_TRUE(d.parkUnsynced);
         EXPECT_EQ(d.currentRecorder, 0);
       }},
      {"values of other types read as defaults",
       session(R"("frameRate": "30", "title": 5, "parkUnsynced": 0, "currentRecorder": "2", "importedXml": null)"), "",
       [](const SessionFileData& d) {
         // A value of the wrong type is ignored, not converted: the text "30" does not become a
         // rate, and the number 0 does not turn parkUnsynced off.
         EXPECT_EQ(d.frameRate, 25);
         EXPECT_EQ(d.title, "");
         EXPECT_TRUE(d.parkUnsynced);
         EXPECT_EQ(d.currentRecorder, 0);
         EXPECT_TRUE(d.importedXml.empty());
       }},
      {"an integer frame rate and a fractional index", session(R"("frameRate": 30, "currentRecorder": -1.9)"), "",
       [](const SessionFileData& d) {
         // JSON has separate integer and floating-point numbers in the parser, and both must be
         // accepted for a rate.
         EXPECT_EQ(d.frameRate, 30.0);
         // The fraction is cut toward zero, so -1.9 gives -1 where rounding down would give -2. A
         // negative index is passed on as it is.
         EXPECT_EQ(d.currentRecorder, -1);
       }},
      {"frame rates outside 1 to 240", session(R"("frameRate": 0.5)"), "",
       [](const SessionFileData& d) { EXPECT_EQ(d.frameRate, 25); }},
      {"absurd frame rate", session(R"("frameRate": 1e300)"), "",
       [](const SessionFileData& d) { EXPECT_EQ(d.frameRate, 25); }},
      {"frame rate at the top end", session(R"("frameRate": 240)"), "",
       [](const SessionFileData& d) { EXPECT_EQ(d.frameRate, 240); }},
      {"devices: numbers are not booleans, files keep only texts",
       session(
           R"("devices": [{"label": "V1", "camera": 1, "enabled": 0, "files": ["/a.mov", 7, null, "/b.mov"]}, {}])"),
       "",
       [](const SessionFileData& d) {
         ASSERT_EQ(d.devices.size(), 2u);
         // Both flags are true by default, so the 1 and the 0 in the file are equally without
         // effect. Here the 0 is the telling one: enabled stays true.
         EXPECT_TRUE(d.devices[0].camera);
         EXPECT_TRUE(d.devices[0].enabled);
         // Entries that are not texts are dropped and the rest close up in their order, so
         // positions in the list may change.
         EXPECT_EQ(d.devices[0].files, (std::vector<fs::path>{"/a.mov", "/b.mov"}));
         // An empty object is still a device, made of defaults.
         EXPECT_EQ(d.devices[1].label, "");
         EXPECT_TRUE(d.devices[1].camera);
       }},
      {"an object where an array belongs gives its values",
       session(R"("devices": {"b": {"label": "V2"}, "a": {"label": "V1"}})"), "",
       [](const SessionFileData& d) {
         ASSERT_EQ(d.devices.size(), 2u);
         // The values come in the order of their keys, "a" before "b", although the text names "b"
         // first, because the parser keeps objects sorted by key.
         EXPECT_EQ(d.devices[0].label, "V1");
         EXPECT_EQ(d.devices[1].label, "V2");
       }},
      {"no placement: not found", oneClip(R"("path": "/c.mov")"), "",
       [](const SessionFileData& d) {
         const session::ClipRun& clip = d.runs.at(0).result.clips.at(0);
         // A clip without a placement counts as not found, while the next row's empty object
         // counts as placed. The reader has to ask whether the key holds an object before it
         // applies defaults to the members.
         EXPECT_EQ(clip.placement.decision, PlacementDecision::notFound);
         EXPECT_EQ(clip.soundGroup, -1);
         EXPECT_EQ(clip.storyUnit, -1);
         // A run that does not say whether it succeeded is taken as ok.
         EXPECT_TRUE(d.runs[0].result.ok);
       }},
      {"placement {}: placed, no position", oneClip(R"("placement": {})"), "",
       [](const SessionFileData& d) {
         EXPECT_EQ(firstPlacement(d).decision, PlacementDecision::placed);
         // Placed without a position is a state that code using the data has to expect.
         EXPECT_FALSE(firstPlacement(d).devicePosition);
       }},
      {"placement that is not an object", oneClip(R"("placement": [1])"), "",
       [](const SessionFileData& d) { EXPECT_EQ(firstPlacement(d).decision, PlacementDecision::notFound); }},
      {"unknown enumeration numbers",
       oneClip(R"("placement": {"decision": 9, "pairStatus": 7, "precision": -1, "timing": 5})"), "",
       [](const SessionFileData& d) {
         // Each enumeration has its own fallback, and a number below the range, such as -1, is
         // caught like one above it. Casting unchecked numbers would create values that no switch
         // expects.
         EXPECT_EQ(firstPlacement(d).decision, PlacementDecision::notFound);
         EXPECT_EQ(firstPlacement(d).pairStatus, sync::SyncStatus::noMatch);
         EXPECT_EQ(firstPlacement(d).precision, sync::OffsetPrecision::none);
         EXPECT_EQ(firstPlacement(d).timing, sync::TimingKind::unknown);
       }},
      {"known enumeration numbers, one as a fraction",
       oneClip(R"("placement": {"decision": 3.5, "pairStatus": 6, "precision": 2, "timing": 4})"), "",
       [](const SessionFileData& d) {
         // The fraction is cut, so 3.5 reads as 3, needsReview. These numbers are part of the file
         // format: if 3 came to mean another decision, existing files would change their meaning.
         EXPECT_EQ(firstPlacement(d).decision, PlacementDecision::needsReview);
         EXPECT_EQ(firstPlacement(d).pairStatus, sync::SyncStatus::cancelled);
         EXPECT_EQ(firstPlacement(d).precision, sync::OffsetPrecision::sample);
         EXPECT_EQ(firstPlacement(d).timing, sync::TimingKind::irregular);
       }},
      {"huge numbers: ints fall back, times are absent",
       session(R"("currentRecorder": 1e300, "runs": [{"clockStart": 1e300, "reference": [{"duration": -1e300, )"
               R"("start": 1e13}],)"
               R"("clips": [{"soundGroup": 3000000000, "storyUnit": -1e19, "duration": 1e200, "groupPosition": 1e300,)"
               R"("placement": {"decision": 1e300, "position": 1e300, "offsetInFile": -1e300, "alternative": 1e100,)"
               R"("uncertaintyMs": 1e300, "timingChangeMs": -1e300, "duration": 1e300, )"
               R"("pairStatus": 18446744073709551615}}]}])"),
       "",
       [](const SessionFileData& d) {
         // The range must be checked before the number becomes an int, since converting a double
         // that does not fit is undefined in C++.
         EXPECT_EQ(d.currentRecorder, 0);
         const session::SessionResult& r = d.runs.at(0).result;
         EXPECT_FALSE(r.timelineOrigin);
         EXPECT_EQ(r.references.at(0).duration, 0);
         // 1e13 is an ordinary double, but too large for a time here, so the limit is much tighter
         // than that of the type.
         EXPECT_FALSE(r.references[0].start);
         const session::ClipRun& clip = r.clips.at(0);
         // 3000000000 exceeds 2147483647, the largest 32-bit int. Cut down to 32 bits it would
         // turn negative; the reader gives -1, for no group, by rule.
         EXPECT_EQ(clip.soundGroup, -1);
         EXPECT_EQ(clip.storyUnit, -1);
         EXPECT_EQ(clip.duration, 0);
         EXPECT_FALSE(clip.groupPosition);
         EXPECT_EQ(clip.placement.decision, PlacementDecision::notFound);
         // 18446744073709551615 is the largest unsigned 64-bit number, which a plain cast to a
         // signed type would turn into -1.
         EXPECT_EQ(clip.placement.pairStatus, sync::SyncStatus::noMatch);
         EXPECT_FALSE(clip.placement.devicePosition);
         EXPECT_FALSE(clip.placement.offsetInFile);
         EXPECT_FALSE(clip.placement.alternativePosition);
         // Amounts fall back to 0, while the positions above become absent: a position of 0 would
         // be a real place on the timeline.
         EXPECT_EQ(clip.placement.uncertaintyMs, 0);
         EXPECT_EQ(clip.placement.timingChangeMs, 0);
         EXPECT_EQ(clip.placement.durationSeconds, 0);
       }},
      {"titles and labels beyond 4096 bytes read as missing",
       session("\"title\": \"" + std::string(4097, 't') + "\", \"devices\": [{\"label\": \"" + std::string(4097, 'v') +
               "\"}, {\"label\": \"" + std::string(4096, 'w') + "\"}], \"runs\": [{\"label\": \"" +
               std::string(4097, 'r') + "\", \"clips\": [{\"camera\": \"" + std::string(4097, 'c') +
               "\"}], \"skipped\": [{\"camera\": \"" + std::string(4097, 's') + "\"}]}]"),
       "",
       [](const SessionFileData& d) {
         EXPECT_EQ(d.title, "");
         ASSERT_EQ(d.devices.size(), 2u);
         // A text that is too long is dropped whole, not cut, as a cut could also split a
         // character in the middle.
         EXPECT_EQ(d.devices[0].label, "");
         // Exactly 4096 bytes still fit.
         EXPECT_EQ(d.devices[1].label, std::string(4096, 'w'));
         const SavedRun& run = d.runs.at(0);
         EXPECT_EQ(run.label, "");
         EXPECT_EQ(run.result.clips.at(0).label, "");
         EXPECT_EQ(run.result.skipped.at(0).label, "");
       }},
      {"null and missing optionals are absent; failures keep only texts",
       session(
           R"("runs": [{"clockStart": null, "failures": ["a: b", 1, "c: d"], "skipped": 5, "reference": [{}]}, {}])"),
       "",
       [](const SessionFileData& d) {
         ASSERT_EQ(d.runs.size(), 2u);
         const session::SessionResult& r = d.runs[0].result;
         EXPECT_FALSE(r.timelineOrigin);
         EXPECT_EQ(r.warnings, (std::vector<std::string>{"a: b", "c: d"}));
         // A single value where a list belongs counts as a list of one. The 5 is no object, so
         // that one entry consists of defaults.
         ASSERT_EQ(r.skipped.size(), 1u);
         EXPECT_FALSE(r.skipped[0].noAudio);
         ASSERT_EQ(r.references.size(), 1u);
         EXPECT_FALSE(r.references[0].start);
         // An empty object is a complete run with no clips, and the null or odd values of the
         // first run do not affect it.
         EXPECT_TRUE(d.runs[1].result.clips.empty());
       }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The row before has left its file here, and the row that tests a missing file needs none.
    // Removing a file that is not there is no error.
    fs::remove(file);
    if (c.content != "<missing>") writeAll(file, c.content);
    std::string error;
    const std::optional<SessionFileData> data = readSessionFile(file, &error);
    EXPECT_EQ(error, c.error);
    // Data comes back exactly when no error is expected, so a reader that reported an error and
    // still returned data would fail.
    EXPECT_EQ(data.has_value(), c.error.empty());
    if (data && c.check) c.check(*data);
  }
}

// Devices, runs and clips that no writer of session files leaves are refused as the file's whole;
// review places are kept only where, as many and as far apart as a run of the clip's recorder
// could offer them.
TEST_F(SessionFile, FilesThatClaimTooMuch) {
  const fs::path file = temp.path() / "case.qvl";
  const std::string notSession = "This is not a Quorvel session file";
  // One recorder file, 600 s from 0, and a 60-s clip under review at 100 s.
  const auto run = [](const std::string& review, const std::string& clipMembers = "") {
    // Here }}]}] closes the review, the clip, the clips, the run and the runs; session adds the
    // last brace. The times in this line are the ones that the rows below calculate with.
    return session(R"("runs": [{"reference": [{"start": 0, "duration": 600}], "clips": [{"duration": 60, )"
                   R"("placement": {"decision": 3, "position": 100})" +
                   clipMembers + R"(, "review": {)" + review + "}}]}]");
  };
  // These return the optional itself, so that a row can tell a missing list from an empty one.
  const auto places = [](const SessionFileData& d) { return d.runs.at(0).reviews.at(0).places; };
  const auto atChoice = [](const SessionFileData& d) { return d.runs.at(0).reviews.at(0).placesAtChoice; };
  using Places = std::optional<std::vector<double>>;
  const ReadCase cases[] = {
      {"places far from the recorder are left out; those a run reaches stay",
       run(R"("places": [100, 1e12, -1e12, -3659, 4200, 4201, -3661])"), "",
       [&](const SessionFileData& d) {
         // The reach goes one hour past the recorder on both sides, and before it also by the
         // clip's length: from 0 - 60 - 3600 = -3660 to 600 + 3600 = 4200. So -3659 and 4200 stay,
         // while -3661 and 4201 go.
         EXPECT_EQ(places(d), (Places{{100, -3659, 4200}}));
       }},
      {"the clip's own places stay wherever they are: placed by the clock, typed by hand",
       run(R"("places": [90000, 100, 5e8], "automatic": {"position": 90000, "alternative": 5e8})"), "",
       [&](const SessionFileData& d) {
         // 90000 and 5e8 are far outside the reach but are the automatic placement's own position
         // and alternative, and 100 is the clip's present position. The order of the file is kept.
         EXPECT_EQ(places(d), (Places{{90000, 100, 5e8}}));
       }},
      {"a list frozen at a choice may end with a place typed by hand",
       run(R"("places": [100, 250], "placesAtChoice": [100, 250, 5e8])"), "",
       [&](const SessionFileData& d) {
         EXPECT_EQ(atChoice(d), (Places{{100, 250, 5e8}}));
       }},
      {"but only at its end, and only where a position can be typed", run(R"("placesAtChoice": [5e8, 100, 2e9])"), "",
       [&](const SessionFileData& d) { EXPECT_EQ(atChoice(d), (Places{{100}})); }},
      {"no more places than a run offers: two, and two for each recorder file",
       run(R"("places": [1, 2, 3, 4, 5, 6], "placesAtChoice": [1, 2, 3, 4, 5, 6])"), "",
       [&](const SessionFileData& d) {
         // With one recorder file the limit is 2 + 2 * 1 = 4, and the first ones win. The list
         // frozen at a choice may hold one more, the place typed by hand, hence 5.
         EXPECT_EQ(places(d), (Places{{1, 2, 3, 4}}));
         EXPECT_EQ(atChoice(d), (Places{{1, 2, 3, 4, 5}}));
       }},
      {"places under half a second from an earlier one are left out, and leave room for others",
       run(R"("places": [100, 100, 100, 100, 100.3, 99.6, 100.5, 250, 250.49])"), "",
       [&](const SessionFileData& d) {
         // Each place is measured against those already kept: 100.3 and 99.6 are too near to 100,
         // while 100.5 is exactly half a second away and stays. 250.49 is too near to 250. The
         // repeated 100 must not use up the limit of four, or 250 would be lost.
         EXPECT_EQ(places(d), (Places{{100, 100.5, 250}}));
       }},
      {"a place typed by hand may end a frozen list near a listed place",
       run(R"("placesAtChoice": [100, 100.2, 250, 100.2])"), "",
       [&](const SessionFileData& d) {
         // The first 100.2 is dropped for being near 100; the second is the last entry and may
         // stay.
         EXPECT_EQ(atChoice(d), (Places{{100, 250, 100.2}}));
       }},
      {"but not on one", run(R"("placesAtChoice": [100, 250, 250.0002])"), "",
       [&](const SessionFileData& d) {
         // 0.0002 s is too little to tell two places apart, so the last entry counts as 250 again.
         EXPECT_EQ(atChoice(d), (Places{{100, 250}}));
       }},
      {"the gap between recorder files far apart is out of the clip's reach",
       session(
           R"("runs": [{"reference": [{"start": 0, "duration": 600}, {"start": 1e9, "duration": 600}], )"
           R"("clips": [{"duration": 60, "review": {"places": [5e8, 7e6, 100, 999996339, 999996341, 1000004200]}}]}])"),
       "",
       [&](const SessionFileData& d) {
         // The reach is worked out for each recorder file. The second begins at 1e9, so its reach
         // starts at 1e9 - 60 - 3600 = 999996340, between the two values tested, and ends at
         // 1000004200. One range from the first file to the last would wrongly let 5e8 and 7e6 in.
         EXPECT_EQ(places(d), (Places{{100, 999996341, 1000004200}}));
       }},
      {"a run without recorder files offers no places",
       session(R"("runs": [{"clips": [{"placement": {"position": 5}, "review": {"places": [5, 6]}}]}])"), "",
       [&](const SessionFileData& d) { EXPECT_EQ(places(d), (Places{{5}})); }},
      {"clips that are no objects", session(R"("runs": [{"clips": [1, 2, 3]}])"), notSession},
      {"a clip that is null", session(R"("runs": [{"clips": [{}, null]}])"), notSession},
      {"clips that are no array", session(R"("runs": [{"clips": {"a": {}}}])"), notSession},
      {"clips that are one number", session(R"("runs": [{"clips": 5}])"), notSession},
      {"runs that are one number", session(R"("runs": 5)"), notSession},
      {"runs that are an object", session(R"("runs": {"a": {}})"), notSession},
      {"a run that is null", session(R"("runs": [{}, null])"), notSession},
      {"a run that is text", session(R"("runs": ["A1"])"), notSession},
      {"devices that are no objects", session(R"("devices": [1, 2, 3])"), notSession},
      {"a device that is null", session(R"("devices": [{"label": "V1"}, null])"), notSession},
      {"devices that are one number", session(R"("devices": 5)"), notSession},
      {"null runs and null clips are none", session(R"("runs": [{"clips": null}])"), "",
       [](const SessionFileData& d) { EXPECT_TRUE(d.runs.at(0).result.clips.empty()); }},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(file, c.content);
    std::string error;
    const std::optional<SessionFileData> data = readSessionFile(file, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(data.has_value(), c.error.empty());
    if (data && c.check) c.check(*data);
  }
}

// A file claiming millions of places keeps no more than its run could offer, and none twice.
TEST_F(SessionFile, MillionsOfPlacesKeepOnlyWhatARunOffers) {
  std::string many;
  std::string repeated;
  for (int i = 0; i < 2'000'000; ++i) {
    // The values repeat after 4000 steps, and all of 0 to 3999 lie in reach of a 600-second
    // recorder file, which ends at 600 + 3600 = 4200. It is therefore the limit on the number of
    // places that stops the list, not the distance.
    many += (i == 0 ? "" : ",") + std::to_string(i % 4000);
    repeated += i == 0 ? "1" : ",1";
  }
  const fs::path file = temp.path() / "many.qvl";
  writeAll(file, session(R"("runs": [{"reference": [{"start": 0, "duration": 600}], "clips": [{"review": {)"
                         R"("places": [)" +
                         many + R"(], "placesAtChoice": [)" + repeated + "]}}]}]"));
  const std::optional<SessionFileData> data = readSessionFile(file, nullptr);
  ASSERT_TRUE(data);
  const ClipReview& review = data->runs.at(0).reviews.at(0);
  // Two places, and two more for the single recorder file.
  EXPECT_EQ(review.places->size(), 4u);
  // Two million copies of one place shrink to one, even though the limit would have room for more.
  EXPECT_EQ(review.placesAtChoice, (std::optional<std::vector<double>>{{1}}));
}

TEST_F(SessionFile, FailedWritesNameTheTargetAndKeepTheOldFile) {
  std::string error;
  // The target's folder is a file: no folder can be made there.
  const fs::path blocker = temp.path() / "blocker";
  writeAll(blocker, "x");
  EXPECT_FALSE(writeSessionFile(blocker / "Gig.qvl", fullSession(), &error));
  // The message names the file that the caller asked for, not the folder that could not be made.
  EXPECT_EQ(error, "Could not write the file: " + (blocker / "Gig.qvl").native());

  // A write that finds no room: the old session stays whole.
  const fs::path file = temp.path() / "Gig.qvl";
  ASSERT_TRUE(writeSessionFile(file, {}, nullptr));
  const std::string before = readAll(file);
  error.clear();
  {
    // The limit equals the size of the empty session, so the larger full session cannot fit. The
    // braces end the limit's life before the checks that follow.
    const test::FileSizeLimit full(before.size());
    EXPECT_FALSE(writeSessionFile(file, fullSession(), &error));
  }
  EXPECT_EQ(error, "Could not write the file: " + file.native());
  // The same bytes as before mean that the target was not opened for writing and emptied before
  // the new content was complete.
  EXPECT_EQ(readAll(file), before);

  // No file named at all.
  EXPECT_FALSE(writeSessionFile({}, {}, &error));
  // An empty path gets its own message, since the usual one would end with nothing after the
  // colon.
  EXPECT_EQ(error, "No file was named to write to");

  // A NUL byte would make the system write a file of a shorter name.
  const fs::path cut = temp.path().native() + std::string("/cut\0.qvl", 9);
  // The length 9 is needed to build this name: without it the string would end at the NUL. The
  // writer has to look for the NUL itself, because system calls take the path as a C string and
  // would stop at "cut".
  EXPECT_FALSE(writeSessionFile(cut, {}, nullptr));
  EXPECT_FALSE(fs::exists(temp.path() / "cut"));
}

// Linux file names may hold any bytes: such names, and texts made from them, come back byte for
// byte, while UTF-8 texts stay plain JSON strings.
TEST_F(SessionFile, TextThatIsNotUtf8ComesBackByteForByte) {
  // A hex escape takes in all hex digits that follow it, so the space after \xfe also keeps the C
  // of the next word out of the escape.
  const std::string odd = "/media/\xff\xfe Caf\xe9.mov";
  SessionFileData data = fullSession();
  data.devices[0].files.push_back(odd);
  data.devices[0].source = "Caf\xe9";
  // This byte opens a two-byte character, but a bracket follows in place of the second byte. The
  // fields below break UTF-8 in other ways, such as a continuation byte on its own.
  data.devices[1].label = "\xc3(";
  session::SessionResult& run = data.runs[0].result;
  run.clips[0].path = odd;
  run.clips[0].placement.note = "clip \xed\xa0\x80 moved";  // an encoded surrogate is no UTF-8 either
  run.skipped[0].path = odd;
  run.warnings.push_back(odd + ": No audio stream");
  run.references[0].name = "\x80";
  data.title = "Gig \xf5";
  data.importedXml = "/media/\xfe.fcpxml";
  const fs::path file = temp.path() / "Gig.qvl";
  std::string error;
  ASSERT_TRUE(writeSessionFile(file, data, &error)) << error;
  // JSON text has to be UTF-8, and the parser rejects anything else. Odd bytes can therefore not
  // be written as they are and need a form of their own in the file.
  EXPECT_TRUE(nlohmann::json::accept(readAll(file)));

  const std::optional<SessionFileData> back = readSessionFile(file, &error);
  ASSERT_TRUE(back) << error;
  data.runs[0].result.clips[0].placement.confidence = 0;  // written as null, read as the default
  expectSameData(*back, data);

  // The target's own name may be anything too.
  const fs::path named = temp.path() / "\xc3(.qvl";
  // This name is never stored in JSON; it only has to reach the file system unchanged.
  EXPECT_TRUE(writeSessionFile(named, fullSession(), nullptr));
  EXPECT_TRUE(readSessionFile(named, nullptr));
}

// Stored bytes that do not read as bytes give the key's default, as any other wrong value.
TEST_F(SessionFile, DamagedStoredBytesReadAsDefaults) {
  const fs::path file = temp.path() / "Odd.qvl";
  // Bytes are stored as an object with the single key "bytes" and pairs of hex digits. One digit
  // is half a pair, "zz" is not hex, and a second key makes it some other object. The version is
  // left out, which the reader accepts.
  writeAll(file, R"({"format":"Quorvel session","title":{"bytes":"4"},"devices":[{"label":{"bytes":"zz"},)"
                 R"("source":{"bytes":"41","more":1},"files":[{"bytes":"2f41"},{"bytes":7},"/b"]}]})");
  const std::optional<SessionFileData> back = readSessionFile(file, nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "");
  ASSERT_EQ(back->devices.size(), 1u);
  EXPECT_EQ(back->devices[0].label, "");
  EXPECT_EQ(back->devices[0].source, "");
  // 2f41 reads as "/A". The 7 is no text and is dropped from the list, while a plain string next
  // to it is still taken.
  EXPECT_EQ(back->devices[0].files, (std::vector<fs::path>{"/A", "/b"}));
}

}  // namespace
}  // namespace qvl::appcore
