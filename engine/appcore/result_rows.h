#pragma once

// Result rows: one line of the results table per camera clip of a run, or per clip of an imported
// editor timeline, as texts in the user's language and position format.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/note_files.h"
#include "appcore/settings.h"
#include "exporter/imported_timeline.h"
#include "session/session_result.h"

namespace qvl::appcore {

using session::kChosenNote;
using session::kMovedNote;

// The placement was set or confirmed by the user.
bool placedByHand(const sync::ClipPlacement& placement);

// The row of the clip offers candidate places for review: it needs a check, is a best guess or
// was placed by hand, and the run had recorder files.
bool offersCandidates(const session::SessionResult& result, const session::ClipRun& clip);

struct ResultRow {
  std::string fileName;
  std::string path;
  std::string camera;    // the device label, or the imported clip's track
  std::string decision;  // "placed", "order", "conflict", "review", "notfound", "bytime", "single",
                         // "group:N", "best", "chosen", "manual", "imported"
  std::string category;  // "ok", "review", "none" or "info"
  std::string position;  // empty without a position
  std::string duration;
  std::string note;
  std::string alternative;  // empty without a second-best position
  std::string precision;    // empty without a position or a known precision
  std::string drift;        // empty without drift
  std::vector<std::string> candidates;
  bool chosen = false;     // the user picked the place (by ear or by hand)
  bool edited = false;     // set by the application core
  int32_t autoIndex = -1;  // set by the application core
};

struct RowCounts {
  int32_t total = 0;
  int32_t placed = 0;  // "ok" and "info"
  int32_t review = 0;
  int32_t notFound = 0;  // everything else
};

// The run's recorder files as its notes name them.
NoteFiles noteFiles(const session::SessionResult& result);

// The row of result.clips[index]; the index must be valid. `files`: noteFiles(result), gathered
// once for all rows of the run.
ResultRow makeRow(const session::SessionResult& result, size_t index, const Settings& settings, const NoteFiles& files);
ResultRow makeRow(const session::SessionResult& result, size_t index, const Settings& settings);

// makeRow for every clip, in clip order.
std::vector<ResultRow> makeRows(const session::SessionResult& result, const Settings& settings);

// One row per imported clip, in the timeline's order; times in the time form whatever the format.
std::vector<ResultRow> importedRows(const session::ImportedTimeline& timeline);

RowCounts countRows(const std::vector<ResultRow>& rows);

// An engine note in the user's language: its known phrases and the sync engine's own sentences
// (statuses, explanations, warnings) through the text table. Only what no table row knows stays
// English: an error text of a media library, and wording of no known form. The run's recorder files,
// which a note names after " s of ", are shown as they are.
std::string translateNote(std::string_view note, const NoteFiles& files);
std::string translateNote(std::string note, const std::vector<std::string>& recorderFiles = {});

}  // namespace qvl::appcore
