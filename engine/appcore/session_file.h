#pragma once

// One session's work as a ".qvl" file: the device list, every finished run with each clip's
// placement, the title, the imported timeline's path, the run shown and the export options.
// JSON, UTF-8, keys in byte order, written through a temporary file renamed into place. The file
// keeps decisions, not matching evidence: instead of pair results, each clip keeps the places its
// review offers and, once corrected by hand, the placement the run found. No state and no lock;
// any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "appcore/devices.h"
#include "session/session_result.h"

namespace qvl::appcore {

// What the review of one clip needs beyond its placement, so that a reopened row looks and acts
// as it did: its places, its automatic choice and its undo.
struct ClipReview {
  std::optional<std::vector<double>> places;          // the run's own candidate places; none in older files
  std::optional<std::vector<double>> placesAtChoice;  // the list fixed at the first choice by ear
  std::optional<sync::ClipPlacement> automatic;       // the placement the run found, before any correction
  bool automaticSingle = false;                       // the clip's `single` as the run left it
};

struct SavedRun {
  std::string label;  // the recorder's label, or the cameras text of a cameras-only run
  session::SessionResult result;
  std::vector<ClipReview> reviews = {};  // one per clip of the result, or none
};

struct SessionFileData {
  std::vector<Device> devices;
  std::vector<SavedRun> runs;
  std::string title;
  std::filesystem::path importedXml;  // empty when the results come from runs
  int currentRecorder = 0;            // index in runs of the run shown
  double frameRate = 25;
  bool parkUnsynced = true;
};

// The text of a write that failed: "m_write_failed" naming the file, or "m_no_file" when no file
// was named at all.
std::string writeFailedText(const std::filesystem::path& file);

// Replaces the file at `path` in one step, creating missing folders. On failure `*error` (when
// given) becomes writeFailedText(path), and the old file stays as it was. Text that is not UTF-8
// (a Linux file name may be anything) is stored as its bytes and read back unchanged.
bool writeSessionFile(const std::filesystem::path& path, const SessionFileData& data, std::string* error);

// The file's content, or nothing with `*error` (when given) set to "m_open_failed" (naming the
// path), "m_not_session" (also for devices, runs or clips that are no objects, and runs or clips
// that stand where an array belongs) or "m_session_newer". Values of another type read as their
// defaults; integers out of range, unknown enumeration numbers, frame rates outside 1–240 and
// times that are not finite or beyond any recording are read as the defaults too, so nothing
// absurd reaches the rows or an export. A clip's review keeps only places its run could offer, as many as it could and
// none under half a second from an earlier one; the rest is left out with a warning in the log.
std::optional<SessionFileData> readSessionFile(const std::filesystem::path& path, std::string* error);

}  // namespace qvl::appcore
