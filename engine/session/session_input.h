#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sync/sync_options.h"

namespace qvl::session {

// One camera clip offered to a run.
struct SessionClip {
  std::filesystem::path path;
  std::string label;  // the camera device's label; empty: derived from the file name
};

// One recorder's files against every camera clip of the session.
struct SessionInput {
  std::vector<std::filesystem::path> references;  // the recorder's files, in the device's order
  std::vector<SessionClip> clips;
  sync::SyncOptions options;
  int threads = 0;          // clip-pool workers; below 1: automatic
  bool cameraClock = true;  // place what sound could not by the cameras' clocks
};

// The camera clips matched against each other, when no recorder is enabled.
struct CameraOnlyInput {
  std::vector<SessionClip> clips;
  sync::SyncOptions options;
  int threads = 0;
};

// One progress report of a run.
struct Progress {
  std::string phase;  // "scan", "reference", "clips", "prepare", "pairs", "done"
  int done = 0;
  int total = 0;
  std::string file;     // last path component, UTF-8; empty in "done"
  double fraction = 0;  // share of the run's work done, 0 ... 1
};

using ProgressCallback = std::function<void(const Progress&)>;

}  // namespace qvl::session
