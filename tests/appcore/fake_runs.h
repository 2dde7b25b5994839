#pragma once

// Runs without media for the application core: four threads report progress under the run's own
// mutex, as the real runs do, and each camera clip comes back placed at ten seconds per index.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "appcore/app_core.h"

namespace qvl::test {

class FakeRuns {
 public:
  int stepsPerThread = 10;
  std::chrono::microseconds pause{0};
  std::atomic<bool> holdUntilCancelled{false};  // each run waits for its flag before it ends
  std::atomic<bool> throwBadAlloc{false};
  std::atomic<int> recorderRuns{0};
  std::atomic<int> cameraRuns{0};
  std::vector<size_t> referenceCounts;  // references of each recorder run, in call order
  std::mutex countsMutex;

  appcore::RunServices services() {
    appcore::RunServices s;
    s.runSession = [this](const session::SessionInput& input, const CancellationToken* token,
                          const session::ProgressCallback& progress) {
      ++recorderRuns;
      {
        std::lock_guard lock(countsMutex);
        referenceCounts.push_back(input.references.size());
      }
      session::SessionResult result = run(input.clips, token, progress);
      for (const auto& file : input.references) {
        session::ReferenceFile reference;
        reference.path = file;
        reference.name = file.filename().string();
        reference.start = 0.0;
        result.references.push_back(reference);
      }
      return result;
    };
    s.runCamerasOnly = [this](const session::CameraOnlyInput& input, const CancellationToken* token,
                              const session::ProgressCallback& progress, session::CameraOnlyStats*) {
      ++cameraRuns;
      return run(input.clips, token, progress);
    };
    s.describeMedia = [](const std::filesystem::path& path, const audio::MeasuredChannels*) {
      exporter::ExportMedia media;
      media.path = path;
      return media;  // no video: the frame rate stays
    };
    return s;
  }

 private:
  session::SessionResult run(const std::vector<session::SessionClip>& clips, const CancellationToken* token,
                             const session::ProgressCallback& progress) {
    if (throwBadAlloc) throw std::bad_alloc();
    std::mutex progressMutex;
    int done = 0;
    const int total = 4 * stepsPerThread;
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t) {
      pool.emplace_back([&] {
        for (int step = 0; step < stepsPerThread && !isCancelled(token); ++step) {
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
          std::lock_guard lock(progressMutex);
          ++done;
          // Every fifth report lags behind; the core must never show the bar going back.
          const double fraction = static_cast<double>(done - (done % 5 == 0 ? 3 : 0)) / total;
          if (progress) progress({"clips", done, total, "", fraction});
        }
      });
    }
    for (std::thread& thread : pool) thread.join();
    while (holdUntilCancelled && !isCancelled(token)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    session::SessionResult result;
    if (isCancelled(token)) {
      result.cancelled = true;
      return result;
    }
    if (progress) progress({"done", total, total, "", 1.3});
    result.ok = true;
    for (size_t i = 0; i < clips.size(); ++i) {
      session::ClipRun clip;
      clip.path = clips[i].path;
      clip.label = clips[i].label;
      clip.duration = 5;
      clip.placement.decision = sync::PlacementDecision::placed;
      clip.placement.devicePosition = 10.0 * static_cast<double>(i);
      result.clips.push_back(clip);
    }
    return result;
  }
};

}  // namespace qvl::test
