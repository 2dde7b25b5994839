/*
 * Checks how results become the rows of the user's table: the engine's English notes are turned
 * into user wording, and decisions, positions, drift and precision into short codes and texts. The
 * first half tests translateNote, imported timelines and the counts directly. The second half
 * builds a run with one clip, passes it through makeRow and compares the row's fields. The
 * language is shared by the whole process, so tests set it before each group of checks and the
 * fixture puts English back.
 */
#include "appcore/result_rows.h"

#include <optional>

#include <gtest/gtest.h>

#include "appcore/position_text.h"
#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

// English is set on both sides of each test: before, in case something earlier left another
// language, and after, so that tests outside this fixture are not affected.
class ResultRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { setLanguage("en"); }
  void TearDown() override { setLanguage("en"); }
};

TEST_F(ResultRowsTest, NotesAreTranslatedPhraseByPhrase) {
  struct Case {
    const char* language;
    std::string engine;
    std::string shown;
  };
  // Shows how far translation goes when a note is not recognised whole. Known phrases are replaced
  // and the rest stays: "(offset 1.2 s)" keeps its English and its decimal point even in Russian.
  // An unknown sentence and an empty note come back as they were. English is rewritten too:
  // "recording time" is shown as "timecode" and "device" as "recorder".
  const Case cases[] = {
      {"en", "no shared audio with this device", "no shared sound with this recorder"},
      {"en", "placed by recording time (no shared audio); calibrated on 3 clips placed by sound",
       "placed by timecode (no shared sound); calibrated on 3 clips placed by sound"},
      {"ru", "placed by the camera clock, calibrated on 4 clips placed by sound",
       "по часам камеры, откалиброваны по 4 клипам, поставленным по звуку"},
      {"ru", "only a weak match result (offset 1.2 s)", "только результат weak match result (offset 1.2 s)"},
      {"en", "only a weak match result", "only a result rated weak match"},
      {"ru", "something the table does not know", "something the table does not know"},
      {"ru", "", ""},
  };
  for (const Case& c : cases) {
    // Set for each case, as the table switches between the two languages from row to row.
    setLanguage(c.language);
    EXPECT_EQ(translateNote(c.engine), c.shown) << c.engine;
  }
}

// The sync engine's statuses, explanations and warnings, as it writes them into notes, alone and
// joined: Russian throughout, and the English note exactly as the engine wrote it.
TEST_F(ResultRowsTest, SyncEngineNotesAreTranslatedWhole) {
  struct Case {
    std::string engine;
    std::string russian;
    std::string english = {};  // when it differs from the engine's: the table's phrases
  };
  // Several of these warnings contain "; " themselves, the same mark that joins separate notes, so
  // a note cannot be cut at each semicolon and translated piece by piece. Russian numbers take a
  // decimal comma, also inside "r>=0,60", while the sign in front stays as the engine wrote it.
  // Counts move behind a label: "6 candidate offsets" becomes "проверено сдвигов: 6". The engine's
  // A and B turn into the recorder file and the clip in both languages.
  const Case cases[] = {
      {"no audio stream", "нет звуковой дорожки"},
      {"only a weak match result: single evidence segment: 1 evidence segment(s) of 12 evaluated (1 fingerprint, 0 "
       "waveform windows r>=0.60); 3 consistent windows",
       "только результат «слабое совпадение»: совпал лишь один участок: совпавших участков: 1 из 12 проверенных (по "
       "отпечатку: 1, окон волны с r>=0,60: 0); согласованных окон: 3",
       "only a result rated weak match: single evidence segment: 1 evidence segment(s) of 12 evaluated (1 fingerprint, "
       "0 waveform windows r>=0.60); 3 consistent windows"},
      {"only a ambiguous result: competing offset 12.345 s: support 2.10 (4 segment(s)) vs 2.30 (5) (repetitive "
       "content?)",
       "только результат «неоднозначно»: конкурирующий сдвиг 12,345 с: поддержка 2,10 (участков: 4) против 2,30 (5) "
       "(повторяющийся материал?)",
       "only a result rated ambiguous: competing offset 12.345 s: support 2.10 (4 segment(s)) vs 2.30 (5) (repetitive "
       "content?)"},
      {"only a weak match result: partial match: only 18 % of the overlap matches (shared music only?): 2 evidence "
       "segment(s) of 11 evaluated (2 fingerprint, 1 waveform windows r>=0.60); 2 consistent windows",
       "только результат «слабое совпадение»: частичное совпадение: совпадает лишь 18 % перекрытия (общая только "
       "музыка?): совпавших участков: 2 из 11 проверенных (по отпечатку: 2, окон волны с r>=0,60: 1); согласованных "
       "окон: 2",
       "only a result rated weak match: partial match: only 18 % of the overlap matches (shared music only?): 2 "
       "evidence segment(s) of 11 evaluated (2 fingerprint, 1 waveform windows r>=0.60); 2 consistent windows"},
      {"only a no match result: no fingerprint segment (BER < 0.35) and no waveform window (r >= 0.60) matched at 6 "
       "candidate offsets",
       "только результат «нет совпадения»: не совпал ни один участок отпечатка (BER < 0,35) и ни одно окно волны (r >= "
       "0,60); проверено сдвигов: 6",
       "only a result rated no match: no fingerprint segment (BER < 0.35) and no waveform window (r >= 0.60) matched "
       "at 6 candidate offsets"},
      {"3 device positions with comparable support (4.10 vs 3.90; repeated content?)",
       "мест на шкале устройства с близкой поддержкой: 3 (4,10 против 3,90; повторяющийся материал?)"},
      {"clock drift +21.50 ppm: offset 1.250000 s at B start, 1.262000 s at A 600 s; total change 12.9 ms over the "
       "overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be time-stretched (or "
       "cut into sections) to stay in sync",
       "уход часов +21,50 ppm: сдвиг 1,250000 с в начале клипа, 1,262000 с на 600 с файла рекордера; общее изменение "
       "12,9 мс за перекрытие (меньше половины кадра 25p: для изображения неважно, при сведении слышно) — клип нужно "
       "растянуть по времени (или разрезать на участки), чтобы синхронность сохранилась",
       "clock drift +21.50 ppm: offset 1.250000 s at the start of the clip, 1.262000 s at 600 s of the recorder file; "
       "total change 12.9 ms over the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — "
       "the clip must be time-stretched (or cut into sections) to stay in sync"},
      {"offset changes inside the recording (2 sections; offset jumps: +40.0 ms at A 310.5 s, -3.5 ms at A 900.0 s); "
       "total change 43.5 ms over the overlap (picture may slip by a frame or more); offset 0.500000 s is valid for A "
       "0–310 s — B must be cut into sections",
       "сдвиг меняется внутри записи (участков: 2; скачки сдвига: +40,0 мс на 310,5 с файла рекордера, -3,5 мс на "
       "900,0 с файла рекордера); общее изменение 43,5 мс за перекрытие (изображение может съехать на кадр и больше); "
       "сдвиг 0,500000 с верен для 0–310 с файла рекордера — клип нужно разрезать на участки",
       "offset changes inside the recording (2 sections; offset jumps: +40.0 ms at 310.5 s of the recorder file, -3.5 "
       "ms at 900.0 s of the recorder file); total change 43.5 ms over the overlap (picture may slip by a frame or "
       "more); offset 0.500000 s is valid for 0–310 s of the recorder file — the clip must be cut into sections"},
      {"contradicts the camera clip order (repeated music elsewhere?) — check by hand; alternative offset 61.000 s has "
       "45 % of the support (repeated music?) — check by ear on speech / transients",
       "противоречит порядку клипов камеры (повтор музыки?) — проверить вручную; другой сдвиг, 61,000 с, набирает 45 % "
       "поддержки (повтор музыки?) — проверьте на слух по речи или резким звукам",
       "contradicts the camera clip order (repeated music?) — check by hand; alternative offset 61.000 s has 45 % of "
       "the support (repeated music?) — check by ear on speech / transients"},
      {"offset is not constant: 4 of 20 windows deviate, spanning 8.5 ms (possible causes: clock drift, "
       "dropped/inserted audio, or different acoustic paths when mics are far apart / PA speakers); dominant offset "
       "verified for A 12–480 s",
       "сдвиг непостоянен: отклоняются 4 из 20 окон, разброс 8,5 мс (возможные причины: уход часов, выпавший или "
       "вставленный звук, разные акустические пути при далеко разнесённых микрофонах или звуке из колонок); основной "
       "сдвиг подтверждён для 12–480 с файла рекордера",
       "offset is not constant: 4 of 20 windows deviate, spanning 8.5 ms (possible causes: clock drift, "
       "dropped/inserted audio, or different acoustic paths when mics are far apart / PA speakers); dominant offset "
       "verified for 12–480 s of the recorder file"},
      {"offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: "
       "+0.4 -1.2 – +3.0 ms relative to 2.000000 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, "
       "audible when mixing); dominant offset verified for A 0–200 s",
       "сдвиг непостоянен и не описывается простой моделью (уход часов или участки); медиана по четвертям перекрытия: "
       "+0,4 -1,2 – +3,0 мс относительно 2,000000 с — разброс 4,2 мс (меньше половины кадра 25p: для изображения "
       "неважно, при сведении слышно); основной сдвиг подтверждён для 0–200 с файла рекордера",
       "offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: "
       "+0.4 -1.2 – +3.0 ms relative to 2.000000 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, "
       "audible when mixing); dominant offset verified for 0–200 s of the recorder file"},
      {"best guess by sound: several candidate places fit between the neighbouring clips",
       "лучший вариант по звуку: между соседними клипами подходят несколько мест",
       "best guess by sound: several places fit between the neighbouring clips"},
      {"reference file has no time reference: position is within the file; only a failed result: not enough memory",
       "у файла рекордера нет метки времени: позиция внутри файла; только результат «ошибка»: не хватило памяти",
       "the recorder file has no time reference: the position is within the file; only a result rated failed: not "
       "enough memory"},
  };
  for (const Case& c : cases) {
    // Both languages are tried on the same engine text, Russian first. The note is kept in English
    // and translated when shown, so a change of language needs no new run.
    setLanguage("ru");
    EXPECT_EQ(translateNote(c.engine), c.russian) << c.engine;
    setLanguage("en");
    // An empty third field means that the English note is shown exactly as the engine wrote it, as
    // for "no audio stream".
    EXPECT_EQ(translateNote(c.engine), c.english.empty() ? c.engine : c.english) << c.engine;
  }
}

// An imported timeline has nothing to decide, so its rows tell just whether the media file was
// found. The test runs in Russian to show which fields are translated and which stay as codes.
TEST_F(ResultRowsTest, ImportedClipsBecomeInfoOrMissingRows) {
  session::ImportedTimeline timeline;
  // Fields not set below keep their defaults. The second clip relies on this: nothing sets its
  // exists flag, and it is expected as not found.
  timeline.clips.resize(3);
  timeline.clips[0].path = "/media/Day 1/C0001.MP4";
  timeline.clips[0].track = "V1";
  // 3723.004 s is 1 h, 2 min and 3.004 s, shown as 1:02:03.004. The duration on the next line is
  // 0.4 ms short of a minute and must round up to 1:00.000, not to 0:60.000.
  timeline.clips[0].offset = 3723.004;
  timeline.clips[0].duration = 59.9996;
  timeline.clips[0].exists = true;
  timeline.clips[1].path = "/gone/take.wav";
  timeline.clips[1].track = "A1";
  timeline.clips[1].offset = 5.25;
  timeline.clips[1].duration = 1.0;
  timeline.clips[2].path = "/media/early.mov";
  timeline.clips[2].offset = -100.0;  // starts before the timeline's zero

  // Set before the rows are made, because the note is translated at that moment and stored in the
  // row as text.
  setLanguage("ru");
  const std::vector<ResultRow> rows = importedRows(timeline);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fileName, "C0001.MP4");
  EXPECT_EQ(rows[0].path, "/media/Day 1/C0001.MP4");
  EXPECT_EQ(rows[0].camera, "V1");
  // Decision and category are codes and stay in English while the language is Russian; other code
  // compares them, as countRows does with the category.
  EXPECT_EQ(rows[0].decision, "imported");
  EXPECT_EQ(rows[0].category, "info");
  EXPECT_EQ(rows[0].note, "");
  EXPECT_EQ(rows[0].position, "1:02:03.004");
  EXPECT_EQ(rows[0].duration, "1:00.000");
  // A missing file changes the decision, the category and the note, but the row keeps its position
  // from the timeline.
  EXPECT_EQ(rows[1].decision, "notfound");
  EXPECT_EQ(rows[1].category, "none");
  EXPECT_EQ(rows[1].note, "файл не найден на этом компьютере");
  EXPECT_EQ(rows[1].position, "0:05.250");
  // −100 s is 1 min 40 s before zero, shown with the typographic minus and not clamped to zero.
  EXPECT_EQ(rows[2].position, "−1:40.000");
  for (const ResultRow& row : rows) {
    // Nothing here was matched by sound, so the fields that describe a match stay empty, and −1
    // says that no candidate was chosen automatically.
    EXPECT_TRUE(row.candidates.empty() && row.alternative.empty() && row.precision.empty() && row.drift.empty());
    EXPECT_EQ(row.autoIndex, -1);
  }
}

TEST_F(ResultRowsTest, Counts) {
  std::vector<ResultRow> rows(5);
  // "ok" and "info" count as placed, and both "none" and an empty category as not found, so the
  // three groups add up to the total: 2 + 1 + 2 = 5.
  const char* categories[] = {"ok", "info", "review", "none", ""};
  for (size_t i = 0; i < rows.size(); ++i) rows[i].category = categories[i];
  const RowCounts counts = countRows(rows);
  EXPECT_EQ(counts.total, 5);
  EXPECT_EQ(counts.placed, 2);
  EXPECT_EQ(counts.review, 1);
  EXPECT_EQ(counts.notFound, 2);
  // An empty table is valid input and counts as zero rows.
  EXPECT_EQ(countRows({}).total, 0);
}

}  // namespace
}  // namespace qvl::appcore

namespace qvl::appcore {
namespace {

using sync::PlacementDecision;

// One line of the table below: the fields up to the alternative describe the clip placed in the
// run, and the rest is what its row must show. Cases are filled in by position, so a new field has
// to go in at the same place in every case.
struct ClipCase {
  // A plain number and not the enumeration, so that a case can hold 9, a value that a damaged file
  // could bring; runWith casts it.
  int decision;
  bool byTime;
  bool single;
  // −1 means that the clip belongs to no unit; any other number used here appears in the code, as
  // in "group:3".
  int storyUnit;
  std::string note;
  // Left empty for a clip without a place. That differs from a position of 0.0, which is a real
  // one, so the two must not be merged.
  std::optional<double> position;
  std::optional<double> alternative;
  // Expected:
  std::string code;
  // The category is what countRows sums up. It does not follow from the code alone: "chosen" stays
  // in "review" while "manual" counts as "ok".
  std::string category;
  bool chosen;
  // Texts and not numbers: the place first, then the alternative if there is one, both in the time
  // format.
  std::vector<std::string> candidates;
};

// Builds the smallest run that makeRow accepts: one clip and, if asked, one recorder file that
// starts at zero. Leaving the recorder out is how the tests reach the case where positions exist
// but there is nothing to listen to.
session::SessionResult runWith(const ClipCase& c, bool withReference) {
  session::SessionResult run;
  if (withReference) {
    session::ReferenceFile reference;
    reference.name = "ZOOM0001.WAV";
    reference.start = 0.0;
    run.references.push_back(reference);
  }
  session::ClipRun clip;
  clip.path = "/cards/A/C0001.MP4";
  clip.label = "V1";
  // Just under a minute, so each row made from this run also tests the rounding to 1:00.000.
  clip.duration = 59.9996;
  clip.single = c.single;
  clip.storyUnit = c.storyUnit;
  clip.placement.decision = static_cast<PlacementDecision>(c.decision);
  clip.placement.byTime = c.byTime;
  clip.placement.note = c.note;
  clip.placement.devicePosition = c.position;
  clip.placement.alternativePosition = c.alternative;
  run.clips.push_back(clip);
  return run;
}

// Inherits the language handling and adds settings, which makeRow needs for the position format.
// The settings live in a temporary folder, so no test sees the user's own.
class MakeRowTest : public ResultRowsTest {
 protected:
  test::TempDir temp;
  // Declared after temp, whose path it reads while the members are initialised in order.
  Settings settings{temp.path(), {}};
};

TEST_F(MakeRowTest, DecisionsAndCategories) {
  // The rules show in what outranks what. A place by time wins over the "best guess" note, and
  // that note changes the code of a placed clip but not of one under review. "chosen by ear" and
  // "moved by hand" outrank the plain decision: a clip with decision 4 becomes "manual" and "ok".
  // A single clip that has a position reads "single" and counts as not found, while without one it
  // reads "group:3". A clip placed plainly offers no candidates; doubtful, guessed and user-set
  // ones do, with the alternative second.
  const ClipCase cases[] = {
      {0, false, false, -1, "", 10.0, {}, "placed", "ok", false, {}},
      {1, false, false, -1, "", 10.0, {}, "order", "ok", false, {}},
      {2, false, false, -1, "", 10.0, 20.0, "conflict", "review", false, {"0:10.000", "0:20.000"}},
      {3, false, false, -1, "", 5.0, {}, "review", "review", false, {"0:05.000"}},
      {4, false, false, -1, "", {}, {}, "notfound", "none", false, {}},
      {9, false, false, -1, "", {}, {}, "notfound", "none", false, {}},  // a number from a damaged file
      {0, true, false, -1, "best guess by sound", 10.0, 30.0, "bytime", "ok", false, {"0:10.000", "0:30.000"}},
      {0, false, false, 3, "", 10.0, {}, "group:3", "ok", false, {}},
      {0, false, true, 3, "", 10.0, {}, "single", "none", false, {}},
      {0, false, true, 3, "", {}, {}, "group:3", "ok", false, {}},
      {0, false, false, -1, "best guess by sound (2 places)", 10.0, {}, "best", "ok", false, {"0:10.000"}},
      {3, false, false, -1, "best guess by sound", 10.0, {}, "review", "review", false, {"0:10.000"}},
      {3, false, false, -1, "chosen by ear", 12.0, {}, "chosen", "review", true, {"0:12.000"}},
      {4, false, false, -1, "moved by hand", 7.0, {}, "manual", "ok", true, {"0:07.000"}},
      {0, false, false, 2, "Chosen by ear", 7.0, {}, "group:2", "ok", false, {}},  // case counts
  };
  for (const ClipCase& c : cases) {
    // Each case gets a run of its own, so nothing set for one case can reach the next.
    const session::SessionResult run = runWith(c, true);
    const ResultRow row = makeRow(run, 0, settings);
    // The loop checks many fields on the same lines, so the trace adds the decision number and the
    // note to each failure; otherwise it would not be clear which case broke.
    SCOPED_TRACE(testing::Message() << c.decision << " " << c.note);
    EXPECT_EQ(row.decision, c.code);
    EXPECT_EQ(row.category, c.category);
    EXPECT_EQ(row.chosen, c.chosen);
    EXPECT_EQ(row.candidates, c.candidates);
    // The shown position does not depend on the decision: it appears whenever the clip has one,
    // even for a clip with decision 4, and is empty otherwise.
    EXPECT_EQ(row.position, c.position ? positionText(*c.position, settings) : "");
    EXPECT_EQ(row.fileName, "C0001.MP4");
    EXPECT_EQ(row.camera, "V1");
    EXPECT_EQ(row.duration, "1:00.000");
    // A fresh row is not marked as edited, even when its note says that the user moved or chose
    // the place; that is told by the chosen flag.
    EXPECT_FALSE(row.edited);
    EXPECT_EQ(row.autoIndex, -1);
    // A run without recorder files never offers candidates.
    EXPECT_TRUE(makeRow(runWith(c, false), 0, settings).candidates.empty());
  }
}

TEST_F(MakeRowTest, NotesPrecisionAndDrift) {
  // Just the inputs matter here: a place at 1.5 s and an alternative at 2.5 s. The expected fields
  // stay empty and are not read, as this test compares the row itself.
  ClipCase base{0, false, false, -1, "", 1.5, 2.5, "", "", false, {}};
  session::SessionResult run = runWith(base, true);
  // A reference into the run: each change made through it is seen by the next makeRow. The clips
  // vector must not grow while it is in use, or the reference would dangle.
  sync::ClipPlacement& placement = run.clips[0].placement;
  placement.precision = sync::OffsetPrecision::sample;
  placement.timing = sync::TimingKind::drift;
  placement.timingChangeMs = -3.0;
  // Two notes joined by "; ". Both must be translated, and the first must lose its "a weak match
  // result" form.
  placement.note = "only a weak match result; no shared audio with this device";

  ResultRow row = makeRow(run, 0, settings);
  EXPECT_EQ(row.precision, "sample");
  // The value −3.0 is written with a typographic minus, unlike the numbers inside notes, which
  // keep the engine's hyphen.
  EXPECT_EQ(row.drift, "drift −3.0 ms");
  EXPECT_EQ(row.alternative, "0:02.500");
  EXPECT_EQ(row.note, "only a result rated weak match; no shared sound with this recorder");

  setLanguage("ru");
  // Language and format change without touching the run, and the same clip then reads differently.
  // The half second of 1.5 s shows as 12 frames.
  settings.values.positionFormat = "timecode";
  row = makeRow(run, 0, settings);
  EXPECT_EQ(row.precision, "сэмпл");
  // Both the word and the number follow the language: "drift −3.0 ms" becomes "сдвиг −3,0 мс".
  EXPECT_EQ(row.drift, "сдвиг −3,0 мс");
  EXPECT_EQ(row.position, "00:00:01:12");
  EXPECT_EQ(row.note, "только результат «слабое совпадение»; нет общего звука с этим рекордером");
  // The notes that mark a user's choice are matched as fixed texts to set the row's code and are
  // also translated for display, so their stored wording has to stay the same.
  placement.note = "moved by hand";
  EXPECT_EQ(makeRow(run, 0, settings).note, "поставлен вручную");
  placement.note = "chosen by ear";
  EXPECT_EQ(makeRow(run, 0, settings).note, "выбрано на слух");
  setLanguage("en");

  struct DriftCase {
    sync::TimingKind kind;
    double changeMs;
    std::string drift;
  };
  // The drift text depends on the kind first: a constant offset shows nothing even with a change
  // of 5 ms. For drift, very small changes are left out: 0.01 ms gives no text, while −0.04 ms
  // does, although it rounds to "−0.0". The minus of the original value is kept after rounding.
  const DriftCase drifts[] = {
      {sync::TimingKind::drift, 12.5, "drift 12.5 ms"},
      {sync::TimingKind::drift, 0.01, ""},
      {sync::TimingKind::drift, -0.04, "drift −0.0 ms"},
      {sync::TimingKind::constant, 5.0, ""},
  };
  for (const DriftCase& d : drifts) {
    placement.timing = d.kind;
    placement.timingChangeMs = d.changeMs;
    EXPECT_EQ(makeRow(run, 0, settings).drift, d.drift) << d.changeMs;
  }

  placement.precision = sync::OffsetPrecision::frame;
  EXPECT_EQ(makeRow(run, 0, settings).precision, "frame");
  // Without a position there is nothing whose precision could be told, so the text is empty
  // although the placement still says "frame".
  placement.devicePosition.reset();
  EXPECT_EQ(makeRow(run, 0, settings).precision, "");
  // The whole table has one row for each clip of the run.
  EXPECT_EQ(makeRows(run, settings).size(), 1u);
}

// A note that names its recorder file shows the name as it is, in either language, whatever the
// name holds: separators of notes, digits, Cyrillic, placeholders or pattern characters. The file
// named is the note's own, not the one the row's position came from. A note of an older version
// that said "A" still reads "the recorder file", and one whose offsets named no file names none.
TEST_F(MakeRowTest, NotesNameTheirRecorderFile) {
  struct Case {
    std::string engine;  // "{file}": the recorder file's name
    std::string english;
    std::string russian;
  };
  // Cases with {file} are tried with each name below. The last two have none: a competing offset
  // without a file must not gain one, and "at A 120 s" must read "the recorder file" whichever
  // files the run has. In Russian the word "файла" goes before the name, so the name itself needs
  // no case ending.
  const Case cases[] = {
      {"clock drift +21.50 ppm: offset 169.703346 s at B start, 169.715000 s at 286 s of {file}; total change 12.9 ms "
       "over the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be "
       "time-stretched (or cut into sections) to stay in sync",
       "clock drift +21.50 ppm: offset 169.703346 s at the start of the clip, 169.715000 s at 286 s of {file}; total "
       "change 12.9 ms over the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — the "
       "clip must be time-stretched (or cut into sections) to stay in sync",
       "уход часов +21,50 ppm: сдвиг 169,703346 с в начале клипа, 169,715000 с на 286 с файла {file}; общее "
       "изменение 12,9 мс за перекрытие (меньше половины кадра 25p: для изображения неважно, при сведении слышно) — "
       "клип нужно растянуть по времени (или разрезать на участки), чтобы синхронность сохранилась"},
      {"offset changes inside the recording (2 sections; offset jumps: +40.0 ms at 310.5 s of {file}, -3.5 ms at "
       "900.0 s of {file}); total change 43.5 ms over the overlap (picture may slip by a frame or more); offset "
       "0.500000 s is valid for 0–310 s of {file} — B must be cut into sections",
       "offset changes inside the recording (2 sections; offset jumps: +40.0 ms at 310.5 s of {file}, -3.5 ms at "
       "900.0 s of {file}); total change 43.5 ms over the overlap (picture may slip by a frame or more); offset "
       "0.500000 s is valid for 0–310 s of {file} — the clip must be cut into sections",
       "сдвиг меняется внутри записи (участков: 2; скачки сдвига: +40,0 мс на 310,5 с файла {file}, -3,5 мс на 900,0 "
       "с файла {file}); общее изменение 43,5 мс за перекрытие (изображение может съехать на кадр и больше); сдвиг "
       "0,500000 с верен для 0–310 с файла {file} — клип нужно разрезать на участки"},
      {"offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: "
       "+0.4 -1.2 – +3.0 ms relative to 2.000000 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, "
       "audible when mixing); dominant offset verified for 0–200 s of {file}",
       "offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: "
       "+0.4 -1.2 – +3.0 ms relative to 2.000000 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, "
       "audible when mixing); dominant offset verified for 0–200 s of {file}",
       "сдвиг непостоянен и не описывается простой моделью (уход часов или участки); медиана по четвертям перекрытия: "
       "+0,4 -1,2 – +3,0 мс относительно 2,000000 с — разброс 4,2 мс (меньше половины кадра 25p: для изображения "
       "неважно, при сведении слышно); основной сдвиг подтверждён для 0–200 с файла {file}"},
      {"best guess by sound: contradicts the camera clip order (repeated music elsewhere?) — check by hand; offset is "
       "not constant: 4 of 20 windows deviate, spanning 8.5 ms (possible causes: clock drift, dropped/inserted audio, "
       "or different acoustic paths when mics are far apart / PA speakers); dominant offset verified for 12–480 s of "
       "{file}; alternative offset 61.000 s has 45 % of the support (repeated music?) — check by ear on speech / "
       "transients",
       "best guess by sound: contradicts the camera clip order (repeated music?) — check by hand; offset is not "
       "constant: 4 of 20 windows deviate, spanning 8.5 ms (possible causes: clock drift, dropped/inserted audio, or "
       "different acoustic paths when mics are far apart / PA speakers); dominant offset verified for 12–480 s of "
       "{file}; alternative offset 61.000 s has 45 % of the support (repeated music?) — check by ear on speech / "
       "transients",
       "лучший вариант по звуку: противоречит порядку клипов камеры (повтор музыки?) — проверить вручную; сдвиг "
       "непостоянен: отклоняются 4 из 20 окон, разброс 8,5 мс (возможные причины: уход часов, выпавший или "
       "вставленный звук, разные акустические пути при далеко разнесённых микрофонах или звуке из колонок); основной "
       "сдвиг подтверждён для 12–480 с файла {file}; другой сдвиг, 61,000 с, набирает 45 % поддержки (повтор "
       "музыки?) — проверьте на слух по речи или резким звукам"},
      {"alternative offset 292.960 s of {file} has 27 % of the support (repeated music?) — check by ear on speech / "
       "transients",
       "alternative offset 292.960 s of {file} has 27 % of the support (repeated music?) — check by ear on speech / "
       "transients",
       "другой сдвиг, 292,960 с файла {file}, набирает 27 % поддержки (повтор музыки?) — проверьте на слух по речи "
       "или резким звукам"},
      {"only a ambiguous result: competing offset 279.680 s of {file}: support 3.10 (4 segment(s)) vs 2.95 (5) "
       "(repetitive content?)",
       "only a result rated ambiguous: competing offset 279.680 s of {file}: support 3.10 (4 segment(s)) vs 2.95 (5) "
       "(repetitive content?)",
       "только результат «неоднозначно»: конкурирующий сдвиг 279,680 с файла {file}: поддержка 3,10 (участков: 4) "
       "против 2,95 (5) (повторяющийся материал?)"},
      {"only a ambiguous result: competing offset 279.680 s: support 3.10 (4 segment(s)) vs 2.95 (5) (repetitive "
       "content?)",
       "only a result rated ambiguous: competing offset 279.680 s: support 3.10 (4 segment(s)) vs 2.95 (5) "
       "(repetitive content?)",
       "только результат «неоднозначно»: конкурирующий сдвиг 279,680 с: поддержка 3,10 (участков: 4) против 2,95 (5) "
       "(повторяющийся материал?)"},
      {"clock drift -3.10 ppm: offset 0.500000 s at B start, 0.499000 s at A 120 s; total change 0.4 ms over the "
       "overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be time-stretched (or "
       "cut into sections) to stay in sync",
       "clock drift -3.10 ppm: offset 0.500000 s at the start of the clip, 0.499000 s at 120 s of the recorder file; "
       "total change 0.4 ms over the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — "
       "the clip must be time-stretched (or cut into sections) to stay in sync",
       "уход часов -3,10 ppm: сдвиг 0,500000 с в начале клипа, 0,499000 с на 120 с файла рекордера; общее изменение "
       "0,4 мс за перекрытие (меньше половины кадра 25p: для изображения неважно, при сведении слышно) — клип нужно "
       "растянуть по времени (или разрезать на участки), чтобы синхронность сохранилась"},
  };
  const auto withFile = [](std::string text, const std::string& name) {
    // The search resumes behind the inserted name, so a name that held "{file}" itself would not
    // be filled in again without end.
    for (size_t at = text.find("{file}"); at != std::string::npos; at = text.find("{file}", at + name.size()))
      text.replace(at, 6, name);
    // The same function fills the engine's note and both expected texts, so the name must appear
    // letter for letter in all three.
    return text;
  };
  // Names chosen to look like parts of a note. "2.5" must keep its point in Russian although
  // numbers around it get a comma, "failed" is also a status, and the last one resembles a time
  // range followed by a file. "ZOOM0001_A.WAV.bak" begins with the full name of another file in
  // the run, so taking the shorter match would split it.
  const std::string names[] = {"ZOOM0001_A.WAV",
                               "ZOOM0001_A.WAV.bak",
                               "Запись 2 (дубль 3).wav",
                               "%1 %2 take%7.wav",
                               "a; b, c: d.wav",
                               "[x]*+?.^$|(y)\\1.wav",
                               "2.5",
                               "failed",
                               "12–480 s of it.wav"};
  for (const std::string& name : names) {
    session::SessionResult run = runWith({0, false, false, -1, "", 10.0, {}, "", "", false, {}}, true);
    // The row's own recorder file is the B one, while the note names another. A row that filled in
    // the file of its position would show the wrong name and fail.
    run.references[0].name = "ZOOM0001_B.WAV";
    run.clips[0].placement.referenceFile = "ZOOM0001_B.WAV";
    // Adds the named file and two whose names overlap, one a beginning of the other. For the first
    // name the list then holds the same name twice, which must do no harm.
    for (const std::string& other : {name, std::string("ZOOM0001_A.WAV"), std::string("ZOOM0001_A.WAV.bak2")}) {
      session::ReferenceFile file;
      file.name = other;
      run.references.push_back(file);
    }
    for (const Case& c : cases) {
      // Nine names by eight notes, each read in both languages from one unchanged run; only the
      // note is replaced between turns.
      run.clips[0].placement.note = withFile(c.engine, name);
      setLanguage("en");
      // Goes through makeRow and not straight to translateNote, since the row is where the names
      // of the run's recorder files are at hand.
      EXPECT_EQ(makeRow(run, 0, settings).note, withFile(c.english, name)) << name;
      setLanguage("ru");
      EXPECT_EQ(makeRow(run, 0, settings).note, withFile(c.russian, name)) << name;
    }
  }
}

}  // namespace
}  // namespace qvl::appcore
