#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/arbitration.h"
#include "session/clip_sequence.h"
#include "sync/sync_result.h"
#include "sync/timing_model.h"

namespace qvl::sync {

enum class PlacementDecision : int32_t {
  placed = 0,
  placedByOrder = 1,
  orderConflict = 2,
  needsReview = 3,
  notFound = 4
};

const char* toString(PlacementDecision decision);  // "?" out of range

// Where one clip starts on a recorder's timeline, how it got there and what backs it.
struct ClipPlacement {
  std::string clip;  // file name, UTF-8
  double durationSeconds = 0;
  PlacementDecision decision = PlacementDecision::notFound;
  std::optional<double> devicePosition;  // seconds from the run's origin; absent when not placed
  bool byTime = false;                   // the position came from a clock, not from sound
  std::string referenceFile;             // recorder file whose pair result backs the position
  std::optional<double> offsetInFile;    // where the clip starts inside that file, seconds
  SyncStatus pairStatus = SyncStatus::noMatch;
  OffsetPrecision precision = OffsetPrecision::none;
  double uncertaintyMs = 0;
  double confidence = 0;
  TimingKind timing = TimingKind::unknown;
  double timingChangeMs = 0;
  std::optional<double> alternativePosition;  // the file's start plus the result's alternative offset
  std::string note;                           // English; empty when there is nothing to say
};

// One clip's evidence for its placement; everything pointed to is owned by the caller.
struct SessionClipInput {
  std::string clip;  // file name, UTF-8
  double durationSeconds = 0;
  const ArbiterOutcome* arbiter = nullptr;                              // never null
  const std::vector<SyncResult>* results = nullptr;                     // one per recorder file; never null
  const std::vector<std::string>* referenceNames = nullptr;             // same order as results
  const std::vector<std::optional<double>>* referenceStarts = nullptr;  // same order as results
  const SequenceOutcome* sequence = nullptr;                            // null: not checked
  const SequenceClip* sequenceClip = nullptr;                           // may be null
};

// A pair's warning as a clip's note: the pair engine calls the recorder file "A" ("at A 600 s",
// "for A 0–310 s"), while the note names it ("at 600 s of ZOOM0001.WAV", "for 0–310 s of
// ZOOM0001.WAV"), as a run may have several recorder files that cover the same time.
std::string nameRecorderFile(std::string_view warning, std::string_view name);

// nameRecorderFile, and the file named after the offsets the pair engine gives in seconds of it
// ("alternative offset 292.960 s of ZOOM0001_B.WAV has …", "competing offset 279.680 s of
// ZOOM0001_B.WAV: support …"): a pair's warning or explanation as a clip's note.
std::string namePairFile(std::string_view text, std::string_view name);

// The verdict of arbitration, clip order and weaker evidence together. Never sets `byTime`.
ClipPlacement decidePlacement(const SessionClipInput& input);

}  // namespace qvl::sync
