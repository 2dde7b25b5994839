#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/file_stamp.h"
#include "media/probe/media_probe.h"
#include "session/session_input.h"

namespace qvl::session {

// A file's probe, with the stamp the file had before it when the probe could not read it.
struct ProbedFile {
  media::MediaInfo info;
  std::optional<FileStamp> unreadable;  // none also when the file could not be looked at
};
ProbedFile probeFile(const std::filesystem::path& path);

// What the scan before a run learns of one file.
struct ScannedFile {
  double weight = 1.0;                  // seconds of media by the probe's duration, at least 1; 1 without one
  std::optional<FileStamp> unreadable;  // as ProbedFile's
};
ScannedFile scanFile(const std::filesystem::path& path);

// The scans of many files on 2 to 8 threads, in path order; reports phase "scan" every 20th
// file and at the last one.
std::vector<ScannedFile> scanFiles(const std::vector<std::filesystem::path>& paths, const ProgressCallback& progress);

}  // namespace qvl::session
