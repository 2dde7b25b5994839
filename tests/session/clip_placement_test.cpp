/*
 * Checks how one clip's pair results, the arbiter's outcome and the clip-order verdict become a
 * placement with a decision, a position and a note, and how that placement is written as CSV and
 * JSON. Evidence collects the inputs in parallel vectors and hands pointers to them to
 * decidePlacement; some tests pass the outcome on to resolveDoubts, which changes the session
 * result in place. Positions are on the device's timeline: a recorder file's start plus the offset
 * within that file. Notes are compared word for word, so a change of wording in the code under
 * test shows up here.
 */
#include "session/clip_placement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/arbitration.h"
#include "session/clip_sequence.h"
#include "session/placement_report.h"
#include "session/resolve_doubts.h"
#include "session/sync_results.h"

namespace qvl::sync {
namespace {

using session::testing::resultWithSupport;
using D = PlacementDecision;

// One clip's evidence, owned here so that the input's pointers stay valid.
struct Evidence {
  // The roles run parallel to results: roles[i] is the arbiter's view of results[i], so tests set
  // a role only after the matching add().
  ArbiterOutcome arbiter;
  std::vector<SyncResult> results;
  std::vector<std::string> names;
  std::vector<std::optional<double>> starts;
  // Stays empty when the clip order has no say; decide() then passes a null pointer.
  std::optional<SequenceOutcome> sequence;
  SequenceClip sequenceClip;

  // Keeps the four vectors equally long. The name is built before the result is stored, so the
  // first call gives REC1.WAV and a test's index i belongs to REC(i + 1).WAV. A start of nullopt
  // stands for a recorder file with no known place on the device's timeline.
  void add(SyncResult result, std::optional<double> start) {
    names.push_back("REC" + std::to_string(results.size() + 1) + ".WAV");
    starts.push_back(start);
    results.push_back(std::move(result));
    arbiter.roles.push_back(ArbiterRole::notCandidate);
  }

  // The pointers refer to this object's members, so it has to live through the call. That holds
  // even for the temporary in Evidence{}.decide(), which lasts until the end of the full
  // expression.
  ClipPlacement decide() const {
    return decidePlacement(
        {"C0001.MP4", 42.0, &arbiter, &results, &names, &starts, sequence ? &*sequence : nullptr, &sequenceClip});
  }
};

TEST(DecidePlacement, NoPairResults) {
  const ClipPlacement p = Evidence{}.decide();
  EXPECT_EQ(p.decision, D::notFound);
  EXPECT_EQ(p.note, "no shared audio with this device");
  EXPECT_FALSE(p.devicePosition);
  EXPECT_EQ(p.referenceFile, "");
  EXPECT_EQ(p.clip, "C0001.MP4");
  EXPECT_DOUBLE_EQ(p.durationSeconds, 42.0);
}

TEST(DecidePlacement, OrderConflictKeepsTheWinnersWarningThenResolvesAsBestGuess) {
  Evidence e;
  SyncResult winner = resultWithSupport(SyncStatus::verified, 5.0, 3.0);
  winner.warning = "second offset close";
  winner.alternativeOffset = 65.0;
  winner.precision = OffsetPrecision::sample;
  // The result without a match takes index 0, so the winner's role, file name and start must all
  // be looked up at index 1.
  e.add(resultWithSupport(SyncStatus::noMatch, 0, 0), 0.0);
  e.add(winner, 1000.0);
  e.arbiter.found = true;
  // The winner's file starts at 1000 s and the clip lies 5 s into it: 1000 + 5 = 1005.
  e.arbiter.position = 1005.0;
  e.arbiter.roles[1] = ArbiterRole::winner;
  e.sequence = SequenceOutcome{SequenceVerdict::orderConflict, 0, {}, {}};

  session::SessionResult result;
  result.clips.emplace_back().placement = e.decide();
  // A reference and not a copy, so the checks after resolveDoubts see the placement it changed.
  const ClipPlacement& p = result.clips[0].placement;
  EXPECT_EQ(p.decision, D::orderConflict);
  EXPECT_EQ(p.devicePosition, 1005.0);
  EXPECT_EQ(p.referenceFile, "REC2.WAV");
  EXPECT_EQ(p.offsetInFile, 5.0);
  // The alternative offset counts from the same file start: 1000 + 65 = 1065 s.
  EXPECT_EQ(p.alternativePosition, 1065.0);
  EXPECT_EQ(p.precision, OffsetPrecision::sample);
  const std::string conflict = "contradicts the camera clip order (repeated music elsewhere?) — check by hand";
  EXPECT_EQ(p.note, conflict + "; second offset close");

  // The return value is the number of placements changed. The position was known, so the conflict
  // becomes a best guess, and the old note is kept behind the new prefix.
  EXPECT_EQ(session::resolveDoubts(result), 1);
  EXPECT_EQ(p.decision, D::placed);
  EXPECT_EQ(p.note, "best guess by sound: " + conflict + "; second offset close");
}

TEST(DecidePlacement, ConfirmedByOrderTakesInTheResultAtThatPlace) {
  Evidence e;
  // The offset is a hair off 20 s, so the result lies at 120.0000000005 s and must still be
  // recognised as the one behind the candidate at 120 s; an exact comparison would miss it.
  e.add(resultWithSupport(SyncStatus::weakMatch, 20.0000000005, 0.2), 100.0);
  e.add(resultWithSupport(SyncStatus::weakMatch, 300.0, 0.9), 100.0);
  e.sequenceClip.candidates = {{400.0, 0.9}, {120.0, 0.2}};
  // Index 1 picks the candidate at 120 s, which lies between 60 and 200 s; the better supported
  // one at 400 s does not.
  e.sequence = SequenceOutcome{SequenceVerdict::confirmedByOrder, 1, 60.0, 200.0};
  const ClipPlacement p = e.decide();
  EXPECT_EQ(p.decision, D::placedByOrder);
  // The exact comparison shows that the position is the candidate's own and is not recomputed from
  // file start and offset.
  EXPECT_EQ(p.devicePosition, 120.0);
  EXPECT_EQ(p.referenceFile, "REC1.WAV");
  EXPECT_EQ(p.note, "single / partial match, confirmed by the neighbouring clips");
}

TEST(DecidePlacement, WeakEvidenceTieGoesToTheFirstResult) {
  Evidence e;
  SyncResult weak = resultWithSupport(SyncStatus::weakMatch, 7.0, 0.4);
  weak.explanation = "few segments";
  SyncResult ambiguous = resultWithSupport(SyncStatus::ambiguous, 9.0, 0.4);
  ambiguous.explanation = "two offsets";
  e.add(resultWithSupport(SyncStatus::verified, 1.0, 5.0), std::nullopt);  // strong but untimed: not arbitrated
  // Both remaining results have support 0.4. This one was added first, so it supplies the position
  // 50 + 9 = 59 s, the file and the explanation; with the order swapped, the weak match would.
  e.add(ambiguous, 50.0);
  e.add(weak, 10.0);
  const ClipPlacement p = e.decide();
  EXPECT_EQ(p.decision, D::needsReview);
  EXPECT_EQ(p.devicePosition, 59.0);
  EXPECT_EQ(p.referenceFile, "REC2.WAV");
  EXPECT_EQ(p.note, "only a ambiguous result: two offsets");
}

TEST(DecidePlacement, CompetingArbiterNeedsReviewWithoutPosition) {
  Evidence e;
  e.add(resultWithSupport(SyncStatus::reliable, 1.0, 2.0), 0.0);
  e.add(resultWithSupport(SyncStatus::reliable, 1.0, 2.0), 500.0);
  e.arbiter.competing = true;
  // A position is set although the places compete, to show that it does not reach the placement.
  e.arbiter.position = 1.0;
  e.arbiter.explanation = "2 device positions with comparable support (2.00 vs 2.00; repeated content?)";
  session::SessionResult result;
  result.clips.emplace_back().placement = e.decide();
  EXPECT_EQ(result.clips[0].placement.decision, D::needsReview);
  EXPECT_FALSE(result.clips[0].placement.devicePosition);
  EXPECT_EQ(result.clips[0].placement.note, e.arbiter.explanation);
  // Without a position there is nothing to guess from, so resolveDoubts leaves the clip for review
  // and counts no change.
  EXPECT_EQ(session::resolveDoubts(result), 0);
  EXPECT_EQ(result.clips[0].placement.decision, D::needsReview);

  e.arbiter.competing = false;
  // The same two results now go through the order verdict, where index -1 means that no candidate
  // was chosen.
  e.sequence = SequenceOutcome{SequenceVerdict::severalCandidatesFit, -1, 0.0, 900.0};
  EXPECT_EQ(e.decide().note, "several candidate places fit between the neighbouring clips");
}

// The note of a pair's warning names the recorder file wherever the pair engine said "A": the
// file of that pair, even when a later pair at the same place backs the position. The rest of
// the warning is kept as it is.
TEST(DecidePlacement, WarningNotesNameTheirRecorderFile) {
  struct Case {
    std::string warning;
    std::string note;  // "{file}": the recorder file's name
  };
  // The cases cover a single time after "at A", several jumps in one list, a range after "for A"
  // and an alternative offset that carries no letter at all. Mentions of B stay, because they mean
  // the clip and not the recorder file.
  const Case cases[] = {
      {"clock drift +21.50 ppm: offset 169.703346 s at B start, 169.715000 s at A 286 s; total change 12.9 ms over "
       "the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be time-stretched "
       "(or cut into sections) to stay in sync",
       "clock drift +21.50 ppm: offset 169.703346 s at B start, 169.715000 s at 286 s of {file}; total change 12.9 ms "
       "over the overlap (below half a 25p frame: irrelevant for picture, audible when mixing) — B must be "
       "time-stretched (or cut into sections) to stay in sync"},
      {"offset changes inside the recording (2 sections; offset jumps: +40.0 ms at A 310.5 s, -3.5 ms at A 900.0 s); "
       "total change 43.5 ms over the overlap (picture may slip by a frame or more); offset 0.500000 s is valid for A "
       "0–310 s — B must be cut into sections",
       "offset changes inside the recording (2 sections; offset jumps: +40.0 ms at 310.5 s of {file}, -3.5 ms at "
       "900.0 s of {file}); total change 43.5 ms over the overlap (picture may slip by a frame or more); offset "
       "0.500000 s is valid for 0–310 s of {file} — B must be cut into sections"},
      {"offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: "
       "+0.4 -1.2 – +3.0 ms relative to 2.000000 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, "
       "audible when mixing); dominant offset verified for A 0–200 s",
       "offset is not constant and follows no simple model (drift / sections); median per quarter of the overlap: "
       "+0.4 -1.2 – +3.0 ms relative to 2.000000 s — range 4.2 ms (below half a 25p frame: irrelevant for picture, "
       "audible when mixing); dominant offset verified for 0–200 s of {file}"},
      {"offset is not constant: 4 of 20 windows deviate, spanning 8.5 ms (possible causes: clock drift, "
       "dropped/inserted audio, or different acoustic paths when mics are far apart / PA speakers); dominant offset "
       "verified for A 12–480 s; alternative offset 61.000 s has 45 % of the support (repeated music?) — check by ear "
       "on speech / transients",
       "offset is not constant: 4 of 20 windows deviate, spanning 8.5 ms (possible causes: clock drift, "
       "dropped/inserted audio, or different acoustic paths when mics are far apart / PA speakers); dominant offset "
       "verified for 12–480 s of {file}; alternative offset 61.000 s of {file} has 45 % of the support (repeated "
       "music?) — check by ear on speech / transients"},
      {"alternative offset 292.960 s has 27 % of the support (repeated music?) — check by ear on speech / transients",
       "alternative offset 292.960 s of {file} has 27 % of the support (repeated music?) — check by ear on speech / "
       "transients"},
  };
  // The second and third names contain the very phrases that are rewritten, and a %1 that a
  // formatter could take for a placeholder. Scanning the text again after a name was inserted
  // would garble the note.
  for (const std::string& name : {std::string("ZOOM0001_A.WAV"), std::string("Запись 1, at A 5 s; %1 (2).wav"),
                                  std::string("alternative offset 5 s has.wav")}) {
    for (const Case& c : cases) {
      Evidence e;
      SyncResult first = resultWithSupport(SyncStatus::weakMatch, 20.0, 0.5);
      first.warning = c.warning;
      e.add(first, 100.0);
      // Both results put the clip at 100 + 20 = 120 s with equal support. This one becomes the
      // reference file, while the warning belongs to the first, so the note and referenceFile must
      // name different files.
      e.add(resultWithSupport(SyncStatus::weakMatch, 20.0, 0.5), 100.0);
      e.names = {name, "ZOOM0001_B.WAV"};
      e.sequenceClip.candidates = {{120.0, 0.5}};
      e.sequence = SequenceOutcome{SequenceVerdict::confirmedByOrder, 0, 60.0, 200.0};
      const ClipPlacement p = e.decide();
      std::string note = c.note;
      // The search resumes behind the inserted name, so text within the name is not searched
      // again; 6 is the length of "{file}".
      for (size_t at = note.find("{file}"); at != std::string::npos; at = note.find("{file}", at + name.size()))
        note.replace(at, 6, name);
      EXPECT_EQ(p.referenceFile, "ZOOM0001_B.WAV");
      EXPECT_EQ(p.note, "single / partial match, confirmed by the neighbouring clips; " + note);
    }
  }
  // Without the recorder files' names the warning stays as the pair engine wrote it.
  Evidence e;
  SyncResult winner = resultWithSupport(SyncStatus::verified, 5.0, 3.0);
  winner.warning = cases[0].warning;
  e.add(winner, 0.0);
  e.arbiter.found = true;
  // The role points to the result whose warning is used. A placement by the arbiter adds no words
  // of its own, so the note is the bare warning.
  e.arbiter.roles[0] = ArbiterRole::winner;
  EXPECT_EQ(decidePlacement({"C0001.MP4", 42.0, &e.arbiter, &e.results, nullptr, &e.starts, nullptr, nullptr}).note,
            cases[0].warning);
}

// An ambiguous pair's explanation names its recorder file after the competing offset, which
// counts seconds of that file; explanations without one stay as the pair engine wrote them.
TEST(DecidePlacement, CompetingOffsetNamesItsRecorderFile) {
  struct Case {
    std::string explanation;
    std::string note;  // "{file}": the recorder file's name
  };
  // The second case has a minus sign, which must be read as part of the offset; the last has no
  // offset, so only the general prefix is added.
  const Case cases[] = {
      {"competing offset 279.680 s: support 3.10 (4 segment(s)) vs 2.95 (5) (repetitive content?)",
       "only a ambiguous result: competing offset 279.680 s of {file}: support 3.10 (4 segment(s)) vs 2.95 (5) "
       "(repetitive content?)"},
      {"competing offset -0.500 s: support 3.10 (4 segment(s)) vs 2.95 (5) (repetitive content?)",
       "only a ambiguous result: competing offset -0.500 s of {file}: support 3.10 (4 segment(s)) vs 2.95 (5) "
       "(repetitive content?)"},
      {"two offsets", "only a ambiguous result: two offsets"},
  };
  for (const std::string& name :
       {std::string("ZOOM0001_B.WAV"), std::string("competing offset 1 s: at A 2 s; %1.wav")}) {
    for (const Case& c : cases) {
      Evidence e;
      SyncResult ambiguous = resultWithSupport(SyncStatus::ambiguous, 9.0, 0.4);
      ambiguous.explanation = c.explanation;
      // Pushes the ambiguous result to index 1; taking the name at index 0 would put
      // ZOOM0001_A.WAV into the note.
      e.add(resultWithSupport(SyncStatus::noMatch, 0, 0), 0.0);
      e.add(ambiguous, 600.0);
      e.names = {"ZOOM0001_A.WAV", name};
      const ClipPlacement p = e.decide();
      std::string note = c.note;
      for (size_t at = note.find("{file}"); at != std::string::npos; at = note.find("{file}", at + name.size()))
        note.replace(at, 6, name);
      EXPECT_EQ(p.referenceFile, name);
      EXPECT_EQ(p.note, note);
    }
  }
}

// Four combinations of decision and position, of which just the first qualifies: it needs review
// and has a position. Clip 1 lacks the position, clip 2 is already placed by order, and clip 3
// stays not found even with a position.
TEST(ResolveDoubts, OnlyPlacementsWithAPositionChange) {
  session::SessionResult result;
  result.clips.resize(4);
  result.clips[0].placement.decision = D::needsReview;
  result.clips[0].placement.devicePosition = 3.0;
  result.clips[1].placement.decision = D::needsReview;
  result.clips[2].placement.decision = D::placedByOrder;
  result.clips[2].placement.devicePosition = 3.0;
  result.clips[3].placement.decision = D::notFound;
  result.clips[3].placement.devicePosition = 3.0;
  EXPECT_EQ(session::resolveDoubts(result), 1);
  EXPECT_EQ(result.clips[0].placement.decision, D::placed);
  // The old note was empty, so the prefix stands without a colon.
  EXPECT_EQ(result.clips[0].placement.note, "best guess by sound");
  EXPECT_EQ(result.clips[1].placement.decision, D::needsReview);
  EXPECT_EQ(result.clips[2].placement.decision, D::placedByOrder);
  EXPECT_EQ(result.clips[3].placement.decision, D::notFound);
}

// Several values have more decimals than the reports print, so rounding shows in the expected
// text. The alternative position stays unset to cover the empty case.
ClipPlacement fullPlacement() {
  ClipPlacement p;
  p.clip = "C0001.MP4";
  p.durationSeconds = 61.25;
  p.decision = D::placed;
  p.devicePosition = 12.5;
  p.referenceFile = "ZOOM0001.WAV";
  p.offsetInFile = 2.25;
  p.pairStatus = SyncStatus::verified;
  p.precision = OffsetPrecision::sample;
  p.uncertaintyMs = 0.02083;
  p.confidence = 0.98766;
  p.timing = TimingKind::drift;
  p.timingChangeMs = 1.2346;
  p.note = "ok";
  return p;
}

TEST(PlacementReport, GoldenCsvAndJson) {
  EXPECT_EQ(placementCsvHeader(),
            "clip,duration_s,decision,device_position_s,reference_file,offset_in_file_s,pair_status,precision,"
            "uncertainty_ms,confidence,timing,timing_change_ms,alternative_position_s,note");
  const ClipPlacement p = fullPlacement();
  // CSV rounds more coarsely than JSON: the uncertainty 0.02083 becomes 0.021 here and 0.0208
  // there, the timing change 1.2346 becomes 1.23 and 1.235. The unset alternative leaves an empty
  // field between two commas, which keeps the note in its column.
  EXPECT_EQ(placementCsvRow(p),
            "C0001.MP4,61.250,placed,12.500000,ZOOM0001.WAV,2.250000,verified,sample,0.021,0.988,drift,1.23,,ok");
  EXPECT_EQ(placementJson(p),
            "{\"clip\":\"C0001.MP4\",\"duration_s\":61.250,\"decision\":\"placed\",\"device_position_s\":12.500000,"
            "\"reference_file\":\"ZOOM0001.WAV\",\"offset_in_file_s\":2.250000,\"pair_status\":\"verified\","
            "\"precision\":\"sample\",\"uncertainty_ms\":0.0208,\"confidence\":0.9877,\"timing\":\"drift\","
            "\"timing_change_ms\":1.235,\"alternative_position_s\":null,\"note\":\"ok\"}");
  const ClipPlacement empty;
  // Unset positions and empty texts leave empty fields, while plain numbers and enumerations print
  // their defaults, so the row still has all 14 columns of the header.
  EXPECT_EQ(placementCsvRow(empty), ",0.000,not found,,,,no match,none,0.000,0.000,unknown,0.00,,");
}

TEST(PlacementReport, CsvQuoting) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"a, b", "\"a, b\""},
      {"say \"hi\", then", "\"say \"\"hi\"\", then\""},
      {"two\nlines", "\"two\nlines\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},  // spreadsheets break rows on a bare CR too
  };
  for (const auto& [note, written] : cases) {
    ClipPlacement p;
    p.note = note;
    const std::string row = placementCsvRow(p);
    // The note is the last column, so the end of the row is enough to compare. A note quoted
    // without need would end in a quotation mark and fail the plain case.
    EXPECT_EQ(row.substr(row.size() - written.size()), written);
  }
}

TEST(PlacementReport, JsonAlwaysParses) {
  ClipPlacement odd = fullPlacement();
  // Holds a quotation mark, a backslash, a tab, a control character and non-ASCII letters. The
  // space after \x01 ends the hex escape.
  odd.clip = "quote\" back\\slash\ttab\x01 ünï";
  odd.note = "line\nbreak";
  // JSON has no NaN, so the writer has to put null in its place, as checked below.
  odd.confidence = std::numeric_limits<double>::quiet_NaN();
  odd.alternativePosition = -3.5;
  for (const ClipPlacement& p : {fullPlacement(), ClipPlacement{}, odd}) {
    // With exceptions switched off, a syntax error gives a discarded value, so the assertion can
    // print the offending text.
    const auto parsed = nlohmann::json::parse(placementJson(p), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << placementJson(p);
    EXPECT_EQ(parsed["clip"], p.clip);
    EXPECT_EQ(parsed["note"], p.note);
  }
  const auto parsed = nlohmann::json::parse(placementJson(odd));
  EXPECT_TRUE(parsed["confidence"].is_null());
  EXPECT_DOUBLE_EQ(parsed["alternative_position_s"].get<double>(), -3.5);
  EXPECT_TRUE(nlohmann::json::parse(placementJson(ClipPlacement{}))["device_position_s"].is_null());
}

}  // namespace
}  // namespace qvl::sync
