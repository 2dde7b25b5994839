#pragma once

// The second half of the cameras-only run: the pair results become sound groups laid out on one
// time line, and every clip gets its place, decision and note. Single-threaded; reads no files.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/session_result.h"
#include "sync/sync_result.h"

namespace qvl::session {

// The counters of one cameras-only run.
struct CameraOnlyStats {
  int32_t pairsScreened = 0;  // cross-camera pairs handled, whatever the screen found
  int32_t pairsCompared = 0;  // pairs matched in full
  int32_t matches = 0;        // pair results usable as links
  int32_t disagreeing = 0;    // links inside a group that miss its positions by more than 0.1 s
  int32_t mergesRefused = 0;  // joins that would break a camera's clip order
  int32_t soundGroups = 0;    // groups of two clips or more
  int32_t storyUnits = 0;     // stretches laid out one after another
  bool timecodeUsed = false;  // some camera got a timecode offset
};

// What the run learnt of one clip before grouping.
struct CameraOnlyClip {
  std::filesystem::path path;
  std::string label;  // camera label: the clip's own, else derived from its file name
  bool prepared = false;
  double duration = 0;                                                     // seconds; 0 unless prepared
  std::optional<double> timecode;                                          // time of day in seconds, when known
  std::string error;                                                       // why preparation failed
  std::optional<audio::MeasuredChannels> measuredChannels = std::nullopt;  // the preparation's, when prepared
  std::optional<FileStamp> unreadable = std::nullopt;  // the stamp, when the probe could not read it
};

// Pair results by (lower clip index, higher clip index).
using CameraPairResults = std::map<std::pair<int, int>, sync::SyncResult>;

// The prepared clips in camera-label order (byte-wise), then input order.
std::vector<int> cameraLabelOrder(const std::vector<CameraOnlyClip>& clips);

// `order` is cameraLabelOrder(clips). Appends one ClipRun per
// prepared clip and a warning and skipped entry per other clip, in input order, and sets the
// counters from `matches` to `timecodeUsed`.
void groupCameraClips(const std::vector<CameraOnlyClip>& clips, const std::vector<int>& order,
                      const CameraPairResults& pairs, SessionResult& result, CameraOnlyStats& stats);

}  // namespace qvl::session
