/*
 * Times one whole camera-only session over generated WAVE clips and reports what the run counted.
 * clipStart is the single source of the timing: clips() cuts the audio at those times, and
 * overlappingPairs() works out from them how many cross-camera pairs really share sound. That
 * number stands beside the run's own counters, so screening and matching can be judged against the
 * known layout. The list is ordered camera by camera, and the file writing relies on that order
 * for its indexes.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "session/cameras_only_run.h"
#include "support/test_recording.h"

namespace {

using namespace qvl;

constexpr int kRate = 16000;
constexpr int kCameras = 4;
constexpr int kClipsPerCamera = 25;
constexpr double kClipSeconds = 60;
constexpr double kClipStep = 70;       // a camera's clips start this far apart: 10 s pauses
constexpr double kCameraStagger = 17;  // camera c starts c·17 s late

// Camera 2, clip 3 starts at 70·3 + 17·2 = 244 s. The last clip, camera 3 and k = 24, starts at
// 1731 s and ends at 1791 s, inside the 1800 s event.
double clipStart(int camera, int k) { return kClipStep * k + kCameraStagger * camera; }

// 4 cameras × 25 one-minute clips of one 30-minute event, in a folder kept between runs.
std::vector<session::SessionClip> clips() {
  // Existing files are reused whatever the constants say, so a change to the rate, clip times,
  // counts or recording needs a new folder name.
  const auto dir = std::filesystem::temp_directory_path() / "qvl-bench-cameras-only-v1";
  std::vector<session::SessionClip> list;
  for (int c = 0; c < kCameras; ++c)
    for (int k = 0; k < kClipsPerCamera; ++k)
      list.push_back(
          {dir / (std::string(1, static_cast<char>('A' + c)) + "_" + std::to_string(1001 + k) + ".wav"), ""});
  // The marker is written last, so a set-up that was interrupted writes all the clips again.
  if (!std::filesystem::exists(dir / "done")) {
    std::filesystem::create_directories(dir);
    const std::vector<float> event = test::makeRecording(1800, kRate, 21);
    for (int c = 0; c < kCameras; ++c)
      for (int k = 0; k < kClipsPerCamera; ++k)
        test::writeWave(list[c * kClipsPerCamera + k].path,
                        test::cut(event, kRate, clipStart(c, k), clipStart(c, k) + kClipSeconds), kRate);
    std::ofstream(dir / "done") << "1";
  }
  return list;
}

// Cross-camera pairs that share any sound.
int overlappingPairs() {
  int count = 0;
  for (int c = 0; c < kCameras; ++c)
    for (int d = c + 1; d < kCameras; ++d)
      for (int k = 0; k < kClipsPerCamera; ++k)
        for (int j = 0; j < kClipsPerCamera; ++j) {
          const double a = clipStart(c, k), b = clipStart(d, j);
          // The later start must come before the earlier clip's end; clips that merely touch don't
          // count. Starts of 17 s and 70 s give 77 > 70, so they share 7 s.
          if (std::min(a, b) + kClipSeconds > std::max(a, b)) ++count;
        }
  return count;
}

// Cold: no feature cache, so every clip is decoded and analysed.
void BM_CamerasOnly_4x25_OneMinute(benchmark::State& state) {
  session::CameraOnlyInput input;
  input.clips = clips();
  input.threads = 4;
  session::CameraOnlyStats stats;
  for (auto _ : state) {
    const session::SessionResult result = session::runCamerasOnly(input, nullptr, {}, &stats);
    benchmark::DoNotOptimize(result.clips.data());
  }
  state.counters["pairsScreened"] = stats.pairsScreened;
  state.counters["pairsCompared"] = stats.pairsCompared;
  state.counters["overlapping"] = overlappingPairs();
  state.counters["matches"] = stats.matches;
  state.counters["soundGroups"] = stats.soundGroups;
  state.counters["disagreeing"] = stats.disagreeing;
}
// Wall time, because the run is given four threads and the calling thread's CPU time would miss
// the others' work.
BENCHMARK(BM_CamerasOnly_4x25_OneMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
