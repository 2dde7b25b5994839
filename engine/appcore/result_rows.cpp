/*
 * Turns the clips of a run, or of an imported timeline, into rows of display text, and puts the
 * engine's English notes into the user's language. For a run, makeRows gathers the recorder file
 * names once and passes them to makeRow, which settles the decision code, formats positions and
 * hands the note to translateNote. There, file names are swapped for NUL-framed numbers, the
 * sentences are translated by two functions that call each other, and the names are put back last.
 * Tests on a note's beginning read the engine's English text, never the translated one. countRows
 * then relies on the category each row was given.
 */
#include "appcore/result_rows.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "appcore/line_pattern.h"
#include "appcore/position_text.h"
#include "appcore/text_edit.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "session/review_candidates.h"

namespace qvl::appcore {
namespace {

// Compared byte for byte, dash and punctuation included: a change of the engine's wording must be
// made here too, or the note stays English.
struct Phrase {
  const char* english;  // as the engine writes it
  const char* key;
};

// Applied in this order.
constexpr Phrase kPhrases[] = {
    {"no shared audio with this device", "n_no_shared"},
    {"contradicts the camera clip order (repeated music elsewhere?) — check by hand", "n_order_conflict"},
    {"single / partial match, confirmed by the neighbouring clips", "n_weak_confirmed"},
    {"several candidate places fit between the neighbouring clips", "n_several_fit"},
    {"reference file has no time reference: position is within the file", "n_no_time_ref"},
    {"no shared audio with the other cameras (and no time-of-day timecode)", "n_cams_no_shared"},
    {"matches of this clip disagree or it overlaps another clip of its camera — check by hand", "n_cams_disagree"},
    {"group placed by recording time (no shared audio with the main group)", "n_group_by_time"},
    {"placed by recording time (no shared audio)", "n_by_time"},
    {"no shared audio with the other cameras: placed in recording order", "n_single_order"},
    {"best guess by sound", "n_best_guess"},
    {"placed by the camera clock", "n_by_camera_clock"},
    {"calibrated on", "n_calibrated_on"},
    {"clips placed by sound", "n_clips_by_sound"},
};

// One sentence with gaps: the pieces that are not literal text are its captures, counted from 0,
// and capture 0 fills "%1" of the table text. In "n_drift" the captures are ppm, offset, offset,
// seconds and file, so 0b10000 marks number 4, the file. Adding a gap before a file name means
// moving its bit.
struct NoteRule {
  std::vector<Piece> pieces;
  const char* key;
  unsigned names = 0;  // bit i: capture i is a file name, kept as it is
};

// The sync engine's own wording: statuses, explanations and warnings, whole or as parts of a note.
// Never destroyed: the end of a run may still be building rows while the process exits.
const std::vector<NoteRule>& noteRules() {
  // Built on the first call, which the language guards against concurrent callers, and only read
  // afterwards. translateWhole tries the rules from the top and the first match wins.
  static const auto& rules = *new std::vector<NoteRule>{
      {{lit("no audio stream")}, "n_no_audio"},
      {{lit("placed by the camera clock ("), kAny, lit(", calibrated on "), kDigits, lit(" clips placed by sound)")},
       "n_by_camera_clock_how"},
      {{lit("not placed by the camera clock: its clock time ("), kAny, lit(") falls on "), kAny,
        lit(", which sound placed on the same camera")},
       "n_clock_refused",
       0b10},
      {{lit("not placed by recording time: it falls on "), kAny, lit(", which sound placed on the same camera")},
       "n_rectime_refused",
       0b1},
      {{lit("timecode")}, "n_clock_timecode"},
      {{lit("file time")}, "n_clock_file_time"},
      {{lit("file time (end)")}, "n_clock_file_time_end"},
      {{lit("2 places in the other cameras' sound with comparable support ("), kWord, lit(" vs "), kWord,
        lit("; repeated content?)")},
       "n_cams_two_places"},
      {{lit("only a "), kAny, lit(" result")}, "n_only_status"},
      {{lit("weak match")}, "n_status_weak"},
      {{lit("ambiguous")}, "n_status_ambiguous"},
      {{lit("no match")}, "n_status_no_match"},
      {{lit("failed")}, "n_status_failed"},
      {{lit("reliable")}, "n_status_reliable"},
      {{lit("verified")}, "n_status_verified"},
      {{lit("cancelled")}, "n_status_cancelled"},
      {{lit("competing offset "), kWord, lit(" s: support "), kWord, lit(" ("), kWord, lit(" segment(s)) vs "), kWord,
        lit(" ("), kWord, lit(") (repetitive content?)")},
       "n_competing_offset"},
      {{lit("competing offset "), kWord, lit(" s of "), kWord, lit(": support "), kWord, lit(" ("), kWord,
        lit(" segment(s)) vs "), kWord, lit(" ("), kWord, lit(") (repetitive content?)")},
       "n_competing_offset_of",
       0b10},
      {{lit("single evidence segment: "), kAny}, "n_single_segment"},
      {{lit("partial match: only "), kWord, lit(" % of the overlap matches (shared music only?): "), kAny},
       "n_partial_match"},
      {{kWord, lit(" evidence segment(s) of "), kWord, lit(" evaluated ("), kWord, lit(" fingerprint, "), kWord,
        lit(" waveform windows r>="), kWord, lit("); "), kWord, lit(" consistent windows")},
       "n_evidence"},
      {{lit("no candidates could be verified")}, "n_no_candidates"},
      {{lit("no offset candidates (no landmarks / no onsets)")}, "n_no_offsets"},
      {{lit("no fingerprint segment (BER < "), kWord, lit(") and no waveform window (r >= "), kWord,
        lit(") matched at "), kWord, lit(" candidate offsets")},
       "n_nothing_matched"},
      {{lit("empty feature set")}, "n_no_features"},
      {{lit("not enough memory")}, "n_no_memory"},
      {{lit("cannot reopen media for refinement: "), kAny}, "n_reopen_failed"},
      {{kWord, lit(" device positions with comparable support ("), kWord, lit(" vs "), kWord,
        lit("; repeated content?)")},
       "n_device_positions"},
      {{lit("clock drift "), kWord, lit(" ppm: offset "), kWord, lit(" s at B start, "), kWord, lit(" s at "), kWord,
        lit(" s of "), kWord, lit("; "), kAny,
        lit(" — B must be time-stretched (or cut into sections) to stay in sync")},
       "n_drift",
       0b10000},
      {{lit("total change "), kWord, lit(" ms over the overlap ("), kAny, lit(")")}, "n_total_change"},
      {{lit("below half a 25p frame: irrelevant for picture, audible when mixing")}, "n_slip_small"},
      {{lit("picture may slip by a frame or more")}, "n_slip_frame"},
      {{lit("offset changes inside the recording ("), kAny, lit("); "), kAny, lit("; offset "), kWord,
        lit(" s is valid for "), kWord, lit("–"), kWord, lit(" s of "), kWord, lit(" — B must be cut into sections")},
       "n_sections",
       0b100000},
      {{kWord, lit(" sections; offset jumps: "), kAny}, "n_section_jumps"},
      {{kWord, lit(" ms at "), kWord, lit(" s of "), kWord}, "n_jump", 0b100},
      {{lit("offset is not constant and follows no simple model (drift / sections); median per quarter of the "
            "overlap: "),
        kAny, lit(" ms relative to "), kWord, lit(" s — range "), kWord, lit(" ms ("), kAny,
        lit("); dominant offset verified for "), kWord, lit("–"), kWord, lit(" s of "), kWord},
       "n_irregular",
       0b1000000},
      {{lit("alternative offset "), kWord, lit(" s has "), kWord,
        lit(" % of the support (repeated music?) — check by ear on speech / transients")},
       "n_alternative"},
      {{lit("alternative offset "), kWord, lit(" s of "), kWord, lit(" has "), kWord,
        lit(" % of the support (repeated music?) — check by ear on speech / transients")},
       "n_alternative_of",
       0b10},
      {{lit("offset is not constant: "), kWord, lit(" of "), kWord, lit(" windows deviate, spanning "), kWord,
        lit(" ms (possible causes: clock drift, dropped/inserted audio, or different acoustic paths when mics are far "
            "apart / PA speakers); dominant offset verified for "),
        kWord, lit("–"), kWord, lit(" s of "), kWord},
       "n_not_constant",
       0b100000},
  };
  return rules;
}

// Declared ahead because translateWhole sends captures back through it. The recursion ends: a rule
// with captures also has literal text, so a capture is shorter than the sentence it came from.
std::string translateNotePart(std::string_view text);

// The text when it is one known phrase or one sentence of the engine's own, its parts translated.
std::optional<std::string> translateWhole(std::string_view text) {
  // Phrases have no gaps, so plain equality is enough; the phrases inside a longer text are left
  // to the last step of translateNotePart.
  for (const Phrase& phrase : kPhrases)
    if (text == phrase.english) return tr(phrase.key);
  for (const NoteRule& rule : noteRules()) {
    std::optional<std::vector<std::string>> captures = matchLine(text, rule.pieces);
    if (!captures) continue;
    for (size_t i = 0; i < captures->size(); ++i) {
      std::string& capture = (*captures)[i];
      // The test of i comes first because shifting a 32-bit value by 32 or more is undefined. A
      // marked name must skip translation: a file called "timecode" would otherwise be shown as
      // the translated word.
      if (i < 32 && (rule.names >> i & 1u)) continue;
      // "only a weak match result" gives the capture "weak match", which comes back as the text of
      // "n_status_weak" and then fills "n_only_status". Numbers just get the user's decimal sign.
      capture = isNumberText(capture) ? localDecimals(capture) : translateNotePart(capture);
    }
    return arg(tr(rule.key), *captures);
  }
  return std::nullopt;
}

// Notes are joined with "; ", ": " and ", ": a known beginning is translated and the rest after it
// in turn; text of no known form keeps its English, with the known phrases inside it replaced.
std::string translateNotePart(std::string_view text) {
  // Reached with an empty capture, or when a note ends in a separator and nothing follows it.
  if (text.empty()) return {};
  if (std::optional<std::string> whole = translateWhole(text)) return *whole;
  // All places of "; " are tried before any ": ", and those before ", ", so that the widest joints
  // of a note are split first. "best guess by sound; weak match" splits at byte 19, and the rest
  // from byte 21 is translated in turn.
  for (std::string_view separator : {std::string_view("; "), std::string_view(": "), std::string_view(", ")}) {
    // A failed place is not the end of the search, since a sentence may hold a separator itself.
    // In "2 places … support (5 vs 4; repeated content?); weak match" the first "; " leaves an
    // unknown head and the second one a known sentence.
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, at + 1)) {
      if (std::optional<std::string> head = translateWhole(text.substr(0, at)))
        return *head + std::string(separator) + translateNotePart(text.substr(at + separator.size()));
    }
  }
  // No beginning is known, so the phrases are replaced wherever they stand, one after another on
  // the same string.
  std::string note(text);
  for (const Phrase& phrase : kPhrases) replaceAll(note, phrase.english, tr(phrase.key));
  const std::string onlyStatus = tr("n_only_status");
  // Just the words before the placeholder are wanted, because the status after them may be of no
  // known form. Without a "%1" the whole text is taken, as find then returns npos.
  const std::string onlyPrefix = onlyStatus.substr(0, onlyStatus.find("%1"));
  // The English wording starts as the engine's does: what follows is left as the engine wrote it.
  if (onlyPrefix.rfind("only a ", 0) != 0) replaceAll(note, "only a ", onlyPrefix);
  return note;
}

// A text shorter than the prefix compares as unequal, so no length check is needed.
bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The same wording stands in kPhrases for translation; here it is used to recognise the note, so
// the two must change together.
constexpr std::string_view kBestGuessNote = "best guess by sound";

// Sets the code and the category together, as the starting point that makeRow may then override.
void setDecision(ResultRow& row, sync::PlacementDecision decision) {
  switch (decision) {
    case sync::PlacementDecision::placed:
      row.decision = "placed", row.category = "ok";
      return;
    case sync::PlacementDecision::placedByOrder:
      row.decision = "order", row.category = "ok";
      return;
    case sync::PlacementDecision::orderConflict:
      row.decision = "conflict", row.category = "review";
      return;
    case sync::PlacementDecision::needsReview:
      row.decision = "review", row.category = "review";
      return;
    // A decision without a case above, also one added to the enum later, is shown as not found.
    default:
      row.decision = "notfound", row.category = "none";
      return;
  }
}

// Recorder file "n" stands in a note as a NUL, its number and a NUL while the note's sentences are
// recognised: no file name holds a NUL, so a name reads as one word that no rule splits or translates,
// whatever separators, digits or placeholders it holds. A NUL of the note's own stands in as two NULs.
std::string fileStandIn(size_t n) { return std::string(1, '\0') + std::to_string(n) + std::string(1, '\0'); }

// With ZOOM0001.WAV as the first name, "at 286 s of ZOOM0001.WAV" becomes "at 286 s of " and a
// NUL, "1" and a NUL. One pass suffices because the mentions come in note order and share no byte.
std::string withStandIns(std::string_view note, const NoteFiles& files) {
  std::string marked;
  marked.reserve(note.size());
  size_t at = 0;
  const auto copyTo = [&](size_t end) {
    for (; at < end; ++at) {
      marked += note[at];
      if (note[at] == '\0') marked += '\0';
    }
  };
  for (const FileMention& mention : fileMentions(note, files)) {
    copyTo(mention.at);
    // Numbers start at 1 because 0 is reserved for the recorder file without a known name.
    marked += fileStandIn(mention.file + 1);
    at += files.names[mention.file].size();
  }
  copyTo(note.size());
  return marked;
}

// Stand-in 0 is the file that a note of an older version called "A".
std::string withoutStandIns(std::string_view text, const NoteFiles& files) {
  std::string shown;
  shown.reserve(text.size());
  size_t at = 0;
  for (size_t open = text.find('\0'); open != std::string_view::npos; open = text.find('\0', at)) {
    const size_t close = text.find('\0', open + 1);
    // A NUL without a partner ends the loop, and the text from there on is appended unchanged
    // below.
    if (close == std::string_view::npos) break;
    shown.append(text.substr(at, open - at));
    const std::string_view number = text.substr(open + 1, close - open - 1);
    size_t n = 0;
    // Reads the decimal number that fileStandIn wrote: "12" gives 1, then 1 * 10 + 2 = 12. As n -
    // 1 then indexes the names, `files` must be the same object that withStandIns was given.
    for (char digit : number) n = n * 10 + static_cast<size_t>(digit - '0');
    if (number.empty())
      shown += '\0';
    else if (n == 0)
      shown += tr("n_recorder_file");
    else
      shown += files.names[n - 1];
    at = close + 1;
  }
  shown.append(text.substr(at));
  return shown;
}

}  // namespace

// Read from the inside out. Names are hidden before any sentence is recognised and restored after
// the last translation; otherwise a name holding "; " or a known phrase would be split or
// translated.
std::string translateNote(std::string_view note, const NoteFiles& files) {
  return withoutStandIns(translateNotePart(sync::nameRecorderFile(withStandIns(note, files), fileStandIn(0))), files);
}

// Gathers the names anew on each call, which suits a single note; for many notes of one run,
// gather them once and use the other overload.
std::string translateNote(std::string note, const std::vector<std::string>& recorderFiles) {
  return translateNote(note, noteFiles(recorderFiles));
}

// Both kinds are known by how the note begins, so code that rewrites such a note must keep its
// beginning.
bool placedByHand(const sync::ClipPlacement& placement) {
  return startsWith(placement.note, kChosenNote) || startsWith(placement.note, kMovedNote);
}

// Without recorder files there is no place to offer, whatever the note says.
bool offersCandidates(const session::SessionResult& result, const session::ClipRun& clip) {
  if (result.references.empty()) return false;
  const sync::ClipPlacement& placement = clip.placement;
  // A single clip that has a position needs no check by its decision alone; it can still offer
  // candidates through the note tests below.
  const bool check = (placement.decision == sync::PlacementDecision::orderConflict ||
                      placement.decision == sync::PlacementDecision::needsReview) &&
                     !(clip.single && placement.devicePosition);
  return check || startsWith(placement.note, kBestGuessNote) || placedByHand(placement);
}

// Keeps the run's order, since between equally long names a mention goes to the one listed first.
NoteFiles noteFiles(const session::SessionResult& result) {
  std::vector<std::string> names;
  names.reserve(result.references.size());
  for (const session::ReferenceFile& file : result.references) names.push_back(file.name);
  return noteFiles(names);
}

// For one row alone: the names are gathered again on each call.
ResultRow makeRow(const session::SessionResult& result, size_t index, const Settings& settings) {
  return makeRow(result, index, settings, noteFiles(result));
}

// `index` is not checked here. `files` must come from the same result, or file names in the note
// go unrecognised.
ResultRow makeRow(const session::SessionResult& result, size_t index, const Settings& settings,
                  const NoteFiles& files) {
  const session::ClipRun& clip = result.clips[index];
  const sync::ClipPlacement& placement = clip.placement;
  ResultRow row;
  row.fileName = utf8(clip.path.filename());
  row.path = utf8(clip.path);
  row.camera = clip.label;
  row.duration = absSecondsText(clip.duration);

  // The decision is settled in layers, and a later one overrides an earlier one, so their order
  // matters. A clip placed by sound in story unit 2 with a best-guess note goes from "placed" to
  // "group:2" to "best", with the category "ok" throughout.
  setDecision(row, placement.decision);
  // Taken from the placement, not from the row, whose code changes in the next steps.
  const bool placed = placement.decision == sync::PlacementDecision::placed;
  if (placement.byTime && placed) row.decision = "bytime", row.category = "ok";
  if (clip.single && placement.devicePosition) {
    // Comes before the group test, so a single clip never shows a group. The category "none" makes
    // countRows count it under notFound.
    row.decision = "single", row.category = "none";
  } else if (clip.storyUnit > 0 && placed && !placement.byTime) {
    row.decision = "group:" + std::to_string(clip.storyUnit);
  }
  const bool bestGuess = startsWith(placement.note, kBestGuessNote);
  if (bestGuess && placed && !placement.byTime) row.decision = "best";
  // Keeps the category set so far, so a chosen clip may still count as one to review; a move by
  // hand, tested next, sets "ok" and wins if both hold.
  if (startsWith(placement.note, kChosenNote)) row.chosen = true, row.decision = "chosen";
  const bool moved = startsWith(placement.note, kMovedNote);
  if (moved) row.decision = "manual", row.category = "ok", row.chosen = true;

  // Without a position the precision stays empty too, even if the placement carries one.
  if (placement.devicePosition) {
    row.position = positionText(*placement.devicePosition, settings);
    if (placement.precision == sync::OffsetPrecision::sample)
      row.precision = tr("precision_sample");
    else if (placement.precision == sync::OffsetPrecision::frame)
      row.precision = tr("precision_frame");
  }
  if (placement.alternativePosition) row.alternative = positionText(*placement.alternativePosition, settings);
  // A change of 0.01 ms or less in either direction shows no drift, nor does NaN, for which the
  // comparison is false.
  if (placement.timing == sync::TimingKind::drift && std::fabs(placement.timingChangeMs) > 0.01) {
    std::string change = localDecimals(num(placement.timingChangeMs, 1));
    // The displayed minus takes several bytes in UTF-8, so the hyphen is replaced as a string, not
    // overwritten as one character.
    if (!change.empty() && change.front() == '-') change.replace(0, 1, kMinus);
    row.drift = arg(tr("drift_ms"), {change});
  }
  // `moved` is tested first because a moved clip is also marked as chosen. Both kinds show a fixed
  // text in place of the engine's note.
  row.note = moved ? tr("n_manual") : row.chosen ? tr("n_chosen") : translateNote(placement.note, files);

  if (offersCandidates(result, clip)) {
    // The texts keep the order of candidatePositions, so an index into row.candidates is an index
    // into that list as well.
    for (const session::Candidate& candidate : session::candidatePositions(result, clip)) {
      row.candidates.push_back(positionText(candidate.position, settings));
    }
  }
  return row;
}

std::vector<ResultRow> makeRows(const session::SessionResult& result, const Settings& settings) {
  std::vector<ResultRow> rows;
  rows.reserve(result.clips.size());
  // Gathered before the loop, so the cost of collecting the names is paid once, not per clip. Row
  // i belongs to clip i.
  const NoteFiles files = noteFiles(result);
  for (size_t i = 0; i < result.clips.size(); ++i) rows.push_back(makeRow(result, i, settings, files));
  return rows;
}

std::vector<ResultRow> importedRows(const session::ImportedTimeline& timeline) {
  std::vector<ResultRow> rows;
  rows.reserve(timeline.clips.size());
  for (const session::ImportedClip& clip : timeline.clips) {
    ResultRow row;
    row.fileName = utf8(clip.path.filename());
    row.path = utf8(clip.path);
    row.camera = clip.track;
    // A clip whose file is missing still gets a row, with the position and duration the timeline
    // states; the code, category and note tell it apart.
    row.decision = clip.exists ? "imported" : "notfound";
    row.category = clip.exists ? "info" : "none";
    if (!clip.exists) row.note = tr("n_file_missing");
    // The offset keeps its sign, while the duration below is a length and is shown without one.
    row.position = timeFormText(clip.offset);
    row.duration = absSecondsText(clip.duration);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Goes by category, not decision code, and each row lands in one of three counts, so these add up
// to the total. Categories "ok", "info" and "none" give total 3, placed 2, review 0 and notFound
// 1; no rows give zeros.
RowCounts countRows(const std::vector<ResultRow>& rows) {
  RowCounts counts;
  for (const ResultRow& row : rows) {
    ++counts.total;
    if (row.category == "ok" || row.category == "info")
      ++counts.placed;
    else if (row.category == "review")
      ++counts.review;
    else
      ++counts.notFound;
  }
  return counts;
}

}  // namespace qvl::appcore
