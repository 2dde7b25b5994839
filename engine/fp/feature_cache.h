#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "audio/analysis_options.h"
#include "fp/feature_set.h"

namespace qvl::fp {

// The text that seals a cache file against other parameters, e.g.
// "v5|8000|512|2048|256|33|200|3800|-75|-35|1000353|5|8|0.4|3|5|40|63" for the defaults.
std::string paramString(const FeatureParams& params);

// 64-bit FNV-1a (start value 0x14650fb0739d0383) of a key's source text, as 16 lower-case hex digits.
std::string hashKey(std::string_view sourceText);

// The cache file name stem of one file's features: the hash of its absolute path, size, modification
// time, analysis rate, channel choice and parameter text. Any change of these gives a new key.
std::string cacheKey(const std::filesystem::path& file, const audio::AnalysisOptions& channels,
                     const FeatureParams& params);

// Writes the features through a temporary file renamed into place, creating the folder; false on
// any failure. Readers see no file, an older complete file or the new one.
bool saveFeatures(const std::filesystem::path& file, const FeatureSet& features);

// The stored features when the file is complete and was made with exactly these parameters; nothing
// (a miss) otherwise. Runs of repeated frames (a filled gap's silence) are stored once; a damaged
// file never makes it allocate more than the file's own size and the frames of the longest
// silence gaps may fill.
std::optional<FeatureSet> loadFeatures(const std::filesystem::path& file, const FeatureParams& params);

}  // namespace qvl::fp
