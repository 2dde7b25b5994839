#pragma once

// A run over a camera folder whose files mostly could not be prepared: `placed` clips 40 s apart,
// then `skipped` empty files, each with its failure line.

#include <string>

#include <fmt/format.h>

#include "appcore/app_core.h"

inline qvl::appcore::AppCore::Run runWithSkippedClips(int placed, int skipped) {
  qvl::appcore::AppCore::Run run{"Cameras", {}};
  run.result.ok = true;
  for (int i = 0; i < placed; ++i) {
    qvl::session::ClipRun clip;
    clip.path = fmt::format("/shoot/cam/C{:04}.MP4", i);
    clip.label = "V1";
    clip.duration = 30;
    clip.placement.decision = qvl::sync::PlacementDecision::placed;
    clip.placement.devicePosition = 40.0 * i;
    run.result.clips.push_back(clip);
  }
  for (int i = 0; i < skipped; ++i) {
    const std::string path = fmt::format("/shoot/cam/empty{:05}.mp4", i);
    run.result.warnings.push_back(path + ": Cannot open: no moov box");
    run.result.skipped.push_back({path, "V1", false});
  }
  return run;
}
