#pragma once

#include <filesystem>
#include <functional>
#include <map>

#include "audio/channel_resolution.h"
#include "exporter/export_session.h"
#include "exporter/media_description.h"

namespace qvl::session {

// Every media file of one export, described once.
using MediaCache = std::map<std::filesystem::path, exporter::ExportMedia>;

// Describes one file for an export, given the run's channel measurement of it or null. The
// product describes with exporter::describeMedia; tests count the probes and benchmarks time them
// through this.
using MediaDescriber =
    std::function<exporter::ExportMedia(const std::filesystem::path&, const audio::MeasuredChannels*)>;

// The channel measurements of the files the runs prepared, by path; they point into run results
// that outlive the export.
using KnownChannels = std::map<std::filesystem::path, const audio::MeasuredChannels*>;

// How one export describes its files; the defaults are the product's.
struct DescribeOptions {
  MediaDescriber describe = exporter::describeMedia;  // called on several threads at once
  unsigned workers = 0;                               // 0: scanThreads()
};

// Describes every key of the cache on the options' workers, the calling thread included, each with
// its known measurement when there is one; the cache itself is touched only on the calling
// thread. A worker that cannot be started leaves its share to the others.
void describeInParallel(MediaCache& cache, const DescribeOptions& options = {}, const KnownChannels& known = {});

// The cached description, or a fresh one (not stored) for a path the cache lacks.
exporter::ExportMedia cachedMedia(const MediaCache& cache, const std::filesystem::path& file,
                                  const MediaDescriber& describe = exporter::describeMedia);

}  // namespace qvl::session
