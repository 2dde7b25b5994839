/*
 * Fills a cache of media descriptions by copying its keys to an indexed list, describing them in
 * parallel and moving the results back. Workers touch the vectors and not the map, so the map
 * needs no lock.
 */
#include "exporter/media_cache.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "exporter/media_description.h"
#include "foundation/parallel_for.h"
#include "foundation/utf8_path.h"
#include "foundation/worker_count.h"

namespace qvl::session {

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
  const int workers =
      options.workers > 0 ? static_cast<int>(std::min<size_t>(options.workers, files.size())) : scanThreads();
  // Each index is taken by exactly one worker, which alone writes its result slot.
  parallelFor(static_cast<int>(files.size()), workers, [&](int i, int) {
    // An exception becomes the error text of that one file, with path and name still filled in, so
    // the other files are described as usual.
    try {
      results[i] = options.describe(files[i], measured[i]);
    } catch (const std::exception& error) {
      results[i].path = files[i];
      results[i].name = u8str(files[i].filename());
      results[i].error = error.what();
    }
  });
  // This walk pairs results with entries by position, which holds because the map's keys have not
  // changed since the list was made.
  size_t i = 0;
  for (auto& entry : cache) entry.second = std::move(results[i++]);
}

exporter::ExportMedia cachedMedia(const MediaCache& cache, const std::filesystem::path& file,
                                  const MediaDescriber& describe) {
  if (const auto found = cache.find(file); found != cache.end()) return found->second;
  return describe(file, nullptr);
}

}  // namespace qvl::session
