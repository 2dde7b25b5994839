#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/analysis_options.h"
#include "audio/channel_resolution.h"
#include "audio/parsed_media.h"
#include "foundation/cancellation_token.h"
#include "fp/feature_set.h"

namespace qvl::fp {

struct ExtractResult {
  bool ok = false;         // features are present
  bool cancelled = false;  // the token stopped the work
  std::string error;       // why not ok
  FeatureSet features;
  bool cached = false;              // the features came from the cache
  audio::AnalysisOptions channels;  // the resolved channel choice actually analysed
  std::string channelsText;         // readable account of that choice
  // The channels the automatic choice measured above the silent level; none for a fixed choice.
  std::optional<std::vector<audio::ChannelRef>> audible;
};

// The features of one media file: resolves the channels, serves them from `cacheDir` when a
// matching cache file exists, else decodes the file in one pass and stores the result there.
// `token` may be null, `progress` empty (it gets rising fractions in steps of at least 0.01, at
// most 0.99, then 1.0 at the end; a cache hit reports only 1.0), `cacheDir` empty (no cache).
ExtractResult extractFeatures(const std::filesystem::path& file, const audio::AnalysisOptions& options,
                              const FeatureParams& params, const std::filesystem::path& cacheDir,
                              const CancellationToken* token, const std::function<void(double)>& progress);
// The same on a file already parsed.
ExtractResult extractFeatures(const std::shared_ptr<const audio::ParsedMedia>& media,
                              const audio::AnalysisOptions& options, const FeatureParams& params,
                              const std::filesystem::path& cacheDir, const CancellationToken* token,
                              const std::function<void(double)>& progress);

}  // namespace qvl::fp
