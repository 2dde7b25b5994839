#include "appcore/result_rows.h"

#include <optional>

#include <gtest/gtest.h>

#include "appcore/position_text.h"
#include "appcore/text_table.h"
#include "support/test_paths.h"

namespace qvl::appcore {
namespace {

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
  const Case cases[] = {
      {"en", "no shared audio with this device", "no shared sound with this recorder"},
      {"en", "placed by recording time (no shared audio); calibrated on 3 clips placed by sound",
       "placed by timecode (no shared sound); calibrated on 3 clips placed by sound"},
      {"ru", "placed by the camera clock, calibrated on 4 clips placed by sound",
       "по часам камеры, откалиброваны по 4 клипам, поставленным по звуку"},
      {"ru", "only a weak match result (offset 1.2 s)", "только результат weak match result (offset 1.2 s)"},
      {"en", "only a weak match result", "only a weak match result"},
      {"ru", "something the table does not know", "something the table does not know"},
      {"ru", "", ""},
  };
  for (const Case& c : cases) {
    setLanguage(c.language);
    EXPECT_EQ(translateNote(c.engine), c.shown) << c.engine;
  }
}

TEST_F(ResultRowsTest, ImportedClipsBecomeInfoOrMissingRows) {
  session::ImportedTimeline timeline;
  timeline.clips.resize(2);
  timeline.clips[0].path = "/media/Day 1/C0001.MP4";
  timeline.clips[0].track = "V1";
  timeline.clips[0].offset = 3723.004;
  timeline.clips[0].duration = 59.9996;
  timeline.clips[0].exists = true;
  timeline.clips[1].path = "/gone/take.wav";
  timeline.clips[1].track = "A1";
  timeline.clips[1].offset = 5.25;
  timeline.clips[1].duration = 1.0;

  setLanguage("ru");
  const std::vector<ResultRow> rows = importedRows(timeline);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fileName, "C0001.MP4");
  EXPECT_EQ(rows[0].path, "/media/Day 1/C0001.MP4");
  EXPECT_EQ(rows[0].camera, "V1");
  EXPECT_EQ(rows[0].decision, "imported");
  EXPECT_EQ(rows[0].category, "info");
  EXPECT_EQ(rows[0].note, "");
  EXPECT_EQ(rows[0].position, "1:02:03.004");
  EXPECT_EQ(rows[0].duration, "1:00.000");
  EXPECT_EQ(rows[1].decision, "notfound");
  EXPECT_EQ(rows[1].category, "none");
  EXPECT_EQ(rows[1].note, "файл не найден на этом компьютере");
  EXPECT_EQ(rows[1].position, "0:05.250");
  for (const ResultRow& row : rows) {
    EXPECT_TRUE(row.candidates.empty() && row.alternative.empty() && row.precision.empty() && row.drift.empty());
    EXPECT_EQ(row.autoIndex, -1);
  }
}

TEST_F(ResultRowsTest, Counts) {
  std::vector<ResultRow> rows(5);
  const char* categories[] = {"ok", "info", "review", "none", ""};
  for (size_t i = 0; i < rows.size(); ++i) rows[i].category = categories[i];
  const RowCounts counts = countRows(rows);
  EXPECT_EQ(counts.total, 5);
  EXPECT_EQ(counts.placed, 2);
  EXPECT_EQ(counts.review, 1);
  EXPECT_EQ(counts.notFound, 2);
  EXPECT_EQ(countRows({}).total, 0);
}

}  // namespace
}  // namespace qvl::appcore

namespace qvl::appcore {
namespace {

using sync::PlacementDecision;

struct ClipCase {
  int decision;
  bool byTime;
  bool single;
  int storyUnit;
  std::string note;
  std::optional<double> position;
  std::optional<double> alternative;
  // Expected:
  std::string code;
  std::string category;
  bool chosen;
  std::vector<std::string> candidates;
};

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

class MakeRowTest : public ResultRowsTest {
 protected:
  test::TempDir temp;
  Settings settings{temp.path(), {}};
};

TEST_F(MakeRowTest, DecisionsAndCategories) {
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
    const session::SessionResult run = runWith(c, true);
    const ResultRow row = makeRow(run, 0, settings);
    SCOPED_TRACE(testing::Message() << c.decision << " " << c.note);
    EXPECT_EQ(row.decision, c.code);
    EXPECT_EQ(row.category, c.category);
    EXPECT_EQ(row.chosen, c.chosen);
    EXPECT_EQ(row.candidates, c.candidates);
    EXPECT_EQ(row.position, c.position ? positionText(*c.position, settings) : "");
    EXPECT_EQ(row.fileName, "C0001.MP4");
    EXPECT_EQ(row.camera, "V1");
    EXPECT_EQ(row.duration, "1:00.000");
    EXPECT_FALSE(row.edited);
    EXPECT_EQ(row.autoIndex, -1);
    // A run without recorder files never offers candidates.
    EXPECT_TRUE(makeRow(runWith(c, false), 0, settings).candidates.empty());
  }
}

TEST_F(MakeRowTest, NotesPrecisionAndDrift) {
  ClipCase base{0, false, false, -1, "", 1.5, 2.5, "", "", false, {}};
  session::SessionResult run = runWith(base, true);
  sync::ClipPlacement& placement = run.clips[0].placement;
  placement.precision = sync::OffsetPrecision::sample;
  placement.timing = sync::TimingKind::drift;
  placement.timingChangeMs = -3.0;
  placement.note = "only a weak match result; no shared audio with this device";

  ResultRow row = makeRow(run, 0, settings);
  EXPECT_EQ(row.precision, "sample");
  EXPECT_EQ(row.drift, "drift −3.0 ms");
  EXPECT_EQ(row.alternative, "0:02.500");
  EXPECT_EQ(row.note, "only a weak match result; no shared sound with this recorder");

  setLanguage("ru");
  settings.values.positionFormat = "timecode";
  row = makeRow(run, 0, settings);
  EXPECT_EQ(row.precision, "сэмпл");
  EXPECT_EQ(row.drift, "сдвиг −3.0 мс");
  EXPECT_EQ(row.position, "00:00:01:12");
  EXPECT_EQ(row.note, "только результат weak match result; нет общего звука с этим рекордером");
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
  placement.devicePosition.reset();
  EXPECT_EQ(makeRow(run, 0, settings).precision, "");
  EXPECT_EQ(makeRows(run, settings).size(), 1u);
}

}  // namespace
}  // namespace qvl::appcore
