#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/channel_resolution.h"
#include "foundation/file_stamp.h"
#include "session/arbitration.h"
#include "session/clip_placement.h"
#include "session/clip_sequence.h"
#include "sync/sync_result.h"

namespace qvl::session {

// One recorder file of a run.
struct ReferenceFile {
  std::filesystem::path path;
  std::string name;             // file name, UTF-8
  double duration = 0;          // seconds of audio
  std::optional<double> start;  // seconds from the run's origin; set for every file at the end
  double arbitrationStart = 0;  // the start the clips were arbitrated against
  std::string timeSource;       // "bext", "iXML", "filename", "split" or "order"
  // The preparation's channel measurement, which the export reuses; none in a result read from a
  // session file.
  std::optional<audio::MeasuredChannels> measuredChannels = std::nullopt;
};

// The review edits write these words as a clip's whole note; they are the only record of a choice.
inline constexpr std::string_view kChosenNote = "chosen by ear";
inline constexpr std::string_view kMovedNote = "moved by hand";

// One matched camera clip; the arbitration and placement refer to `results` by index only.
struct ClipRun {
  std::filesystem::path path;
  std::string label;  // its camera
  double duration = 0;
  std::vector<sync::SyncResult> results;  // one per reference file, in the order of `references`
  sync::ArbiterOutcome arbiter;
  sync::SequenceClip sequenceClip;
  sync::SequenceOutcome sequence;
  sync::ClipPlacement placement;
  int soundGroup = -1;                  // cameras-only run: sound group of two clips or more
  bool noAudio = false;                 // recorder run: added only for the camera clock
  std::optional<double> groupPosition;  // cameras-only run: position on the run's time line
  int storyUnit = -1;                   // cameras-only run: story unit of two clips or more
  bool single = false;                  // cameras-only run: placed by recording order only
  // The preparation's channel measurement, which the export reuses; none in a result read from a
  // session file.
  std::optional<audio::MeasuredChannels> measuredChannels = std::nullopt;
};

// The result of a recorder run or of a cameras-only run.
struct SessionResult {
  // A camera clip that has no ClipRun.
  struct Skipped {
    std::filesystem::path path;
    std::string label;
    bool noAudio = false;  // its preparation failed for want of an audio stream
    // The file's stamp when the run's probe could not read it: while the file keeps it, an
    // export need not ask the probe again. None when the probe read it, or in a result read from
    // a session file.
    std::optional<FileStamp> unreadable = std::nullopt;
  };

  bool ok = false;                    // the run went to its end
  bool cancelled = false;             // then no placements were made
  std::string error;                  // why the run stopped: "{full path}: {message}"
  std::vector<std::string> warnings;  // one "{full path}: {message}" per clip that could not be prepared
  std::vector<Skipped> skipped;
  std::vector<ReferenceFile> references;  // recorder run only, in input order
  std::vector<ClipRun> clips;
  std::optional<double> timelineOrigin;  // device-clock start of the earliest timed recorder file
  int placedByClock = 0;
};

// One finished run handed to the export builder.
struct RecorderRun {
  std::string name;                       // the run's label
  const SessionResult* result = nullptr;  // not owned, valid for the call
};

}  // namespace qvl::session
