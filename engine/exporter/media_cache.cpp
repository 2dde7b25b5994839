#include "exporter/media_cache.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "exporter/media_description.h"
#include "foundation/utf8_path.h"

namespace qvl::session {
namespace {

// Each index is taken by exactly one worker, which alone writes its result slot.
void describeShare(const MediaDescriber& describe, const std::vector<std::filesystem::path>& files,
                   const std::vector<const audio::MeasuredChannels*>& measured,
                   std::vector<exporter::ExportMedia>& results, std::atomic<size_t>& next) {
  for (size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1)) {
    try {
      results[i] = describe(files[i], measured[i]);
    } catch (const std::exception& error) {  // no exception may leave a worker thread
      results[i].path = files[i];
      results[i].name = u8str(files[i].filename());
      results[i].error = error.what();
    }
  }
}

}  // namespace

unsigned describeWorkers(unsigned hardwareThreads) {
  if (hardwareThreads < 3) return 2;
  return std::min(hardwareThreads, 8u);
}

void describeInParallel(MediaCache& cache, const DescribeOptions& options, const KnownChannels& known) {
  std::vector<std::filesystem::path> files;
  std::vector<const audio::MeasuredChannels*> measured;
  files.reserve(cache.size());
  measured.reserve(cache.size());
  for (const auto& entry : cache) {
    files.push_back(entry.first);
    const auto found = known.find(entry.first);
    measured.push_back(found != known.end() ? found->second : nullptr);
  }
  std::vector<exporter::ExportMedia> results(files.size());
  std::atomic<size_t> next{0};
  {
    const unsigned workers =
        options.workers > 0 ? options.workers : describeWorkers(std::thread::hardware_concurrency());
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    try {
      for (unsigned w = 1; w < workers; ++w)
        helpers.emplace_back([&] { describeShare(options.describe, files, measured, results, next); });
    } catch (const std::system_error&) {
      // Fewer workers: the ones running and this thread share all the files.
    }
    describeShare(options.describe, files, measured, results, next);
  }  // the jthreads join here
  size_t i = 0;
  for (auto& entry : cache) entry.second = std::move(results[i++]);
}

exporter::ExportMedia cachedMedia(const MediaCache& cache, const std::filesystem::path& file,
                                  const MediaDescriber& describe) {
  if (const auto found = cache.find(file); found != cache.end()) return found->second;
  return describe(file, nullptr);
}

}  // namespace qvl::session
