#pragma once

#include <filesystem>
#include <map>

#include "exporter/export_session.h"

namespace qvl::session {

// Every media file of one export, described once.
using MediaCache = std::map<std::filesystem::path, exporter::ExportMedia>;

// Workers for describing media: 2 below 3 hardware threads (0 = unknown), else the hardware
// threads, at most 8.
unsigned describeWorkers(unsigned hardwareThreads);

// Describes every key of the cache, on describeWorkers(hardware_concurrency()) threads, the
// calling one included; the cache itself is touched only on the calling thread. A worker that
// cannot be started leaves its share to the others.
void describeInParallel(MediaCache& cache);

// The cached description, or a fresh one (not stored) for a path the cache lacks.
exporter::ExportMedia cachedMedia(const MediaCache& cache, const std::filesystem::path& file);

}  // namespace qvl::session
