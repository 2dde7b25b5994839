#include "session/work_weights.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/parallel_for.h"
#include "foundation/utf8_path.h"
#include "foundation/worker_count.h"
#include "media/probe/media_probe.h"

namespace qvl::session {

double workWeight(const std::filesystem::path& path) {
  const media::MediaInfo info = media::MediaProbe::probe(path);
  if (!info.durationUs) return 1.0;
  return std::max(1.0, static_cast<double>(*info.durationUs) / 1e6);
}

std::vector<double> workWeights(const std::vector<std::filesystem::path>& paths, const ProgressCallback& progress) {
  std::vector<double> weights(paths.size(), 1.0);
  const int count = static_cast<int>(paths.size());
  std::atomic<int> finished{0};
  std::mutex reportMutex;  // serialises the reports; taken before any lock the callback takes
  parallelFor(count, scanThreads(), [&](int i, int) {
    try {
      weights[i] = workWeight(paths[i]);
    } catch (...) {
      weights[i] = 1.0;  // a file the probe cannot weigh counts as one second
    }
    const int n = ++finished;
    if (progress && (n % 20 == 0 || n == count)) {
      const std::lock_guard lock(reportMutex);
      try {
        progress({"scan", n, count, u8str(paths[i].filename()), 0.0});
      } catch (...) {}
    }
  });
  return weights;
}

}  // namespace qvl::session
