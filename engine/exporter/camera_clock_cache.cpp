/*
 * Serves clocks from the caller's map, reading on a miss; relative and absolute paths to one file
 * are separate keys.
 */
#include "exporter/camera_clock_cache.h"

namespace qvl::session {

CameraClock cachedCameraClock(ClockCache& cache, const std::filesystem::path& file, double durationSeconds) {
  auto found = cache.find(file);
  if (found == cache.end()) found = cache.emplace(file, readCameraClock(file, durationSeconds)).first;
  return found->second;
}

}  // namespace qvl::session
