#include "session/work_weights.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/utf8_path.h"
#include "media/probe/media_probe.h"

namespace qvl::session {

double workWeight(const std::filesystem::path& path) {
  const media::MediaInfo info = media::MediaProbe::probe(path);
  if (!info.durationUs) return 1.0;
  return std::max(1.0, static_cast<double>(*info.durationUs) / 1e6);
}

std::vector<double> workWeights(const std::vector<std::filesystem::path>& paths, const ProgressCallback& progress) {
  std::vector<double> weights(paths.size(), 1.0);
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  std::mutex reportMutex;  // serialises the reports; taken before any lock the callback takes
  const auto worker = [&] {
    for (size_t i = next++; i < paths.size(); i = next++) {
      try {
        weights[i] = workWeight(paths[i]);
      } catch (...) {
        weights[i] = 1.0;  // a file the probe cannot weigh counts as one second
      }
      const size_t n = ++finished;
      if (progress && (n % 20 == 0 || n == paths.size())) {
        const std::lock_guard lock(reportMutex);
        try {
          progress({"scan", static_cast<int>(n), static_cast<int>(paths.size()), u8str(paths[i].filename()), 0.0});
        } catch (...) {
        }
      }
    }
  };
  const unsigned hardware = std::thread::hardware_concurrency();
  const unsigned threads = std::clamp(hardware < 3 ? 2u : hardware, 2u, 8u);
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  return weights;
}

}  // namespace qvl::session
