#include "appcore/result_rows.h"

#include <cmath>
#include <string_view>

#include "appcore/position_text.h"
#include "appcore/text_edit.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "session/review_candidates.h"

namespace qvl::appcore {
namespace {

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

bool startsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

constexpr std::string_view kBestGuessNote = "best guess by sound";

void setDecision(ResultRow& row, sync::PlacementDecision decision) {
  switch (decision) {
    case sync::PlacementDecision::placed: row.decision = "placed", row.category = "ok"; return;
    case sync::PlacementDecision::placedByOrder: row.decision = "order", row.category = "ok"; return;
    case sync::PlacementDecision::orderConflict: row.decision = "conflict", row.category = "review"; return;
    case sync::PlacementDecision::needsReview: row.decision = "review", row.category = "review"; return;
    default: row.decision = "notfound", row.category = "none"; return;
  }
}

}  // namespace

std::string translateNote(std::string note) {
  for (const Phrase& phrase : kPhrases) replaceAll(note, phrase.english, tr(phrase.key));
  const std::string onlyStatus = tr("n_only_status");
  replaceAll(note, "only a ", onlyStatus.substr(0, onlyStatus.find("%1")));
  return note;
}

ResultRow makeRow(const session::SessionResult& result, size_t index, const Settings& settings) {
  const session::ClipRun& clip = result.clips[index];
  const sync::ClipPlacement& placement = clip.placement;
  ResultRow row;
  row.fileName = utf8(clip.path.filename());
  row.path = utf8(clip.path);
  row.camera = clip.label;
  row.duration = absSecondsText(clip.duration);

  setDecision(row, placement.decision);
  const bool placed = placement.decision == sync::PlacementDecision::placed;
  if (placement.byTime && placed) row.decision = "bytime", row.category = "ok";
  if (clip.single && placement.devicePosition) {
    row.decision = "single", row.category = "none";
  } else if (clip.storyUnit > 0 && placed && !placement.byTime) {
    row.decision = "group:" + std::to_string(clip.storyUnit);
  }
  const bool bestGuess = startsWith(placement.note, kBestGuessNote);
  if (bestGuess && placed && !placement.byTime) row.decision = "best";
  if (startsWith(placement.note, kChosenNote)) row.chosen = true, row.decision = "chosen";
  const bool moved = startsWith(placement.note, kMovedNote);
  if (moved) row.decision = "manual", row.category = "ok", row.chosen = true;

  if (placement.devicePosition) {
    row.position = positionText(*placement.devicePosition, settings);
    if (placement.precision == sync::OffsetPrecision::sample) row.precision = tr("precision_sample");
    else if (placement.precision == sync::OffsetPrecision::frame) row.precision = tr("precision_frame");
  }
  if (placement.alternativePosition) row.alternative = positionText(*placement.alternativePosition, settings);
  if (placement.timing == sync::TimingKind::drift && std::fabs(placement.timingChangeMs) > 0.01) {
    std::string change = num(placement.timingChangeMs, 1);
    if (!change.empty() && change.front() == '-') change.replace(0, 1, kMinus);
    row.drift = arg(tr("drift_ms"), {change});
  }
  row.note = moved ? tr("n_manual") : row.chosen ? tr("n_chosen") : translateNote(placement.note);

  if ((row.category == "review" || bestGuess || row.chosen) && !result.references.empty()) {
    for (const session::Candidate& candidate : session::candidatePositions(result, clip)) {
      row.candidates.push_back(positionText(candidate.position, settings));
    }
  }
  return row;
}

std::vector<ResultRow> makeRows(const session::SessionResult& result, const Settings& settings) {
  std::vector<ResultRow> rows;
  rows.reserve(result.clips.size());
  for (size_t i = 0; i < result.clips.size(); ++i) rows.push_back(makeRow(result, i, settings));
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
    row.decision = clip.exists ? "imported" : "notfound";
    row.category = clip.exists ? "info" : "none";
    if (!clip.exists) row.note = tr("n_file_missing");
    row.position = absSecondsText(clip.offset);
    row.duration = absSecondsText(clip.duration);
    rows.push_back(std::move(row));
  }
  return rows;
}

RowCounts countRows(const std::vector<ResultRow>& rows) {
  RowCounts counts;
  for (const ResultRow& row : rows) {
    ++counts.total;
    if (row.category == "ok" || row.category == "info") ++counts.placed;
    else if (row.category == "review") ++counts.review;
    else ++counts.notFound;
  }
  return counts;
}

}  // namespace qvl::appcore
