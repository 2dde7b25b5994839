#pragma once

// The generated shoot of the fixtures script: one recorder's files and two cameras' clips over
// one soundtrack, with each clip's true start, which is also its position on the recorder's
// timeline (its origin is the bext start).

#include <filesystem>
#include <iterator>

#include "session/session_input.h"
#include "support/test_paths.h"

namespace qvl::test {

struct ShootClip {
  const char* name;
  const char* label;
  double truth;  // seconds on the recorder's timeline
};

inline constexpr ShootClip kShoot[] = {
    {"shoot_V1_C0001.mp4", "V1", 30},  {"shoot_V1_C0002.mp4", "V1", 100}, {"shoot_V1_C0003.mp4", "V1", 250},
    {"shoot_V1_C0004.mp4", "V1", 620}, {"shoot_V1_C0005.mp4", "V1", 760}, {"shoot_V1_C0006.mp4", "V1", 850},
    {"shoot_V2_D0001.wav", "V2", 50},  {"shoot_V2_D0002.wav", "V2", 300}, {"shoot_V2_D0003.wav", "V2", 700},
};

inline constexpr const char* kShootRecorder[] = {"shoot_rec_0001.wav", "20240518_150000-0001.wav",
                                                 "20240518_150000-0002.wav"};

// Matching options with a feature cache in the build's fixture folder, shared by the test runs.
inline sync::SyncOptions cachedShootOptions() {
  sync::SyncOptions options;
  options.cacheDir = fixture("generated/session_feature_cache");
  std::filesystem::create_directories(options.cacheDir);
  return options;
}

inline session::SessionInput shootInput(int threads) {
  session::SessionInput input;
  for (const char* name : kShootRecorder) input.references.push_back(fixture(name));
  for (const ShootClip& clip : kShoot) input.clips.push_back({fixture(clip.name), clip.label});
  input.options = cachedShootOptions();
  input.threads = threads;
  return input;
}

}  // namespace qvl::test
