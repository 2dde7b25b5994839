#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "audio/analysis_options.h"
#include "audio/audio_stream_desc.h"
#include "audio/channel_resolution.h"
#include "fp/feature_set.h"
#include "fp/kept_transforms.h"

namespace qvl::sync {

// One file ready for matching; read-only once prepared, read by many threads at once.
struct PreparedMedia {
  std::filesystem::path path;
  fp::FeatureSet features;
  audio::AudioStreamDesc stream;    // the file's default audio stream
  bool cached = false;              // the features came from the feature cache
  double prepareSeconds = 0;        // wall-clock seconds of the preparation
  audio::AnalysisOptions channels;  // resolved choice that was analysed; reopens the file for waveforms
  std::string channelsText;
  // The automatic choice's measurement, for the export's audible channels; none for a fixed choice.
  std::optional<audio::MeasuredChannels> measuredChannels;
  // The transforms of the features' series that correlations take, made by the first pair that
  // needs them with this file as its reference and reused by the others; none in a set made by
  // hand, which then works without.
  std::shared_ptr<fp::KeptTransforms> transforms;
};

struct PrepareResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;
  PreparedMedia media;
};

}  // namespace qvl::sync
