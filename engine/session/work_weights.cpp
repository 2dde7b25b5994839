#include "session/work_weights.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/parallel_for.h"
#include "foundation/utf8_path.h"
#include "foundation/worker_count.h"
#include "media/probe/media_probe.h"

namespace qvl::session {

ProbedFile probeFile(const std::filesystem::path& path) {
  // Taken before the probe: a rewrite while it reads then shows as a changed stamp.
  const std::optional<FileStamp> stamp = fileStamp(path);
  ProbedFile probed{media::MediaProbe::probe(path), std::nullopt};
  if (probed.info.status != media::ProbeStatus::ok) probed.unreadable = stamp;
  return probed;
}

ScannedFile scanFile(const std::filesystem::path& path) {
  const ProbedFile probed = probeFile(path);
  ScannedFile scanned;
  scanned.unreadable = probed.unreadable;
  if (probed.info.durationUs) scanned.weight = std::max(1.0, static_cast<double>(*probed.info.durationUs) / 1e6);
  return scanned;
}

std::vector<ScannedFile> scanFiles(const std::vector<std::filesystem::path>& paths, const ProgressCallback& progress) {
  std::vector<ScannedFile> scans(paths.size());
  const int count = static_cast<int>(paths.size());
  std::atomic<int> finished{0};
  std::mutex reportMutex;  // serialises the reports; taken before any lock the callback takes
  parallelFor(count, scanThreads(), [&](int i, int) {
    try {
      scans[i] = scanFile(paths[i]);
    } catch (...) {
      scans[i] = ScannedFile{};  // a file the probe cannot weigh counts as one second
    }
    const int n = ++finished;
    if (progress && (n % 20 == 0 || n == count)) {
      const std::lock_guard lock(reportMutex);
      try {
        progress({"scan", n, count, u8str(paths[i].filename()), 0.0});
      } catch (...) {}
    }
  });
  return scans;
}

}  // namespace qvl::session
