/*
 * Turns one media file into its feature set, from the cache if possible and otherwise by streaming
 * decoded blocks through a FeatureExtractor. The channel choice is settled first, even when the
 * cache then answers, because the resolved choice is part of the cache key. A read error or a
 * cancellation returns before the features are taken from the extractor, so nothing partial
 * reaches the result or the cache.
 */
#include "fp/extract_features.h"

#include <algorithm>
#include <vector>

#include "audio/analysis_stream.h"
#include "audio/audio_decoder.h"
#include "audio/channel_resolution.h"
#include "foundation/logger.h"
#include "foundation/utf8_path.h"
#include "fp/feature_cache.h"
#include "fp/feature_extractor.h"

namespace qvl::fp {
namespace {

constexpr double kProgressStep = 0.01;
constexpr double kProgressCeiling = 0.99;  // 1.0 is reported only at the end

}  // namespace

ExtractResult extractFeatures(const std::filesystem::path& file, const audio::AnalysisOptions& options,
                              const FeatureParams& params, const std::filesystem::path& cacheDir,
                              const CancellationToken* token, const std::function<void(double)>& progress) {
  return extractFeatures(audio::parseMedia(file), options, params, cacheDir, token, progress);
}

ExtractResult extractFeatures(const std::shared_ptr<const audio::ParsedMedia>& media,
                              const audio::AnalysisOptions& options, const FeatureParams& params,
                              const std::filesystem::path& cacheDir, const CancellationToken* token,
                              const std::function<void(double)>& progress) {
  const std::filesystem::path& file = media->path;
  ExtractResult result;
  FeatureParams p = params;
  // The analysis rate overrides the caller's params.sampleRate, for the cache key and the
  // extractor alike.
  p.sampleRate = options.sampleRate;

  audio::ChannelSelectionResult resolved = audio::resolveChannels(media, options, audio::kChannelMeasureSeconds);
  if (!resolved.ok) {
    result.error = std::move(resolved.error);
    return result;
  }
  // This has to read `resolved` before the next two lines move parts out of it.
  if (options.mode == audio::ChannelMode::automatic) result.audible = audio::audibleChannels(resolved);
  result.channels = std::move(resolved.options);
  result.channelsText = std::move(resolved.description);

  std::filesystem::path cacheFile;
  if (!cacheDir.empty()) {
    cacheFile = cacheDir / (cacheKey(file, result.channels, p) + ".qvfp");
    if (auto hit = loadFeatures(cacheFile, p)) {
      result.ok = true;
      result.cached = true;
      result.features = std::move(*hit);
      if (progress) progress(1.0);
      return result;
    }
  }

  audio::AnalysisStream stream;
  if (!stream.open(media, result.channels)) {
    result.error = stream.error;
    return result;
  }
  const audio::AudioStreamDesc& source = stream.source();
  // The samples expected at the analysis rate: 480000 at 48000 Hz give 80000 at 8000 Hz. An
  // unknown length gives 0, and then no progress is reported before the end.
  const double expected =
      source.length > 0 && source.sampleRate > 0
          ? static_cast<double>(p.sampleRate) * static_cast<double>(source.length) / source.sampleRate
          : 0.0;

  FeatureExtractor extractor(p);
  std::vector<float> block;
  int64_t silence = 0;
  // Below zero, so that the first fraction is reported even when it is near 0.
  double reported = -1.0;
  for (;;) {
    const int32_t status = stream.read(block, silence, token);
    if (status == audio::kReadError) {
      result.error = stream.error;
      return result;
    }
    if (status == audio::kReadCancelled) {
      result.cancelled = true;
      result.error = "Cancelled";
      return result;
    }
    // The block goes in before the silence that follows it, and both before the end check, since
    // the last read may still deliver samples.
    if (!block.empty()) extractor.push(block.data(), block.size());
    if (silence > 0) extractor.pushSilence(silence);
    if (status == audio::kReadEnd) break;
    if (expected > 0 && progress) {
      const double f = std::min(static_cast<double>(stream.delivered) / expected, kProgressCeiling);
      if (f - reported >= kProgressStep) {
        progress(f);
        reported = f;
      }
    }
  }

  result.features = extractor.finish();
  // Set before saving, because the cache file stores these three values too.
  result.features.sourceRate = source.sampleRate;
  result.features.sourceChannels = stream.totalChannels();
  result.features.gapSamples = stream.gapSamplesFilled();
  if (stream.decodeErrors() > 0)
    logWarn("fingerprint", "{}: {} packet decode errors skipped", u8str(file.filename()), stream.decodeErrors());

  // Very short audio also ends here: with an fftSize of 512 and a hop of 256, 256 samples or fewer
  // make no frame.
  result.ok = !result.features.fingerprints.empty();
  if (!result.ok) {
    result.error = "No audio decoded";
  } else if (!cacheFile.empty() && !saveFeatures(cacheFile, result.features)) {
    // A failed write costs just the cache entry; the result stays ok.
    logWarn("fingerprint", "could not write cache {}", u8str(cacheFile));
  }
  if (progress) progress(1.0);
  return result;
}

}  // namespace qvl::fp
