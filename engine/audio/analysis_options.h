#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/channel_selection.h"

namespace qvl::audio {

// One channel entering the analysis mix.
struct ChannelSource {
  int32_t stream = 0;   // index as AudioReader::listAudioStreams numbers it
  int32_t channel = 0;  // 0-based within that stream
  float gain = 1.0f;    // negative inverts the channel
};

// Which channels make the mono signal.
enum class ChannelMode : int32_t {
  mix = 0,         // all channels of the default stream
  oneChannel = 1,  // `channel` of the default stream
  sources = 2,     // the list `sources`
  automatic = 3,   // measured: resolveChannels turns it into one of the others
};

// The analysis rate and which channels make the mono signal.
struct AnalysisOptions {
  int32_t sampleRate = 8000;
  ChannelMode mode = ChannelMode::automatic;
  int32_t channel = 0;  // the channel of ChannelMode::oneChannel
  std::vector<ChannelSource> sources;
};

// "mix", "ch1", "auto" or the source list ("s0c0-s0c1", "-s1c2*0.500"). Part of the feature
// cache key: the text must never change.
std::string describeChannels(const AnalysisOptions& options);

// out = `count` samples from `offset`: plane `channel` in ChannelMode::oneChannel, otherwise the
// plain mean of all planes.
void mixChannels(const std::vector<std::vector<float>>& planes, size_t offset, size_t count,
                 const AnalysisOptions& options, std::vector<float>& out);

namespace detail {

// One stream's channels and their gains in a mono mix.
struct StreamGains {
  int32_t stream = -1;                           // -1: the default stream
  std::vector<std::pair<int32_t, float>> gains;  // (channel, gain)
};

// The streams a choice reads, in ascending stream order. ChannelMode::sources: the sources grouped
// by stream with gains normalised so that their magnitudes sum to 1; false with "no channel
// sources" when they sum to 0 or less. Other modes: the default stream, its gains still to be set
// by defaultStreamGains once its channel count is known.
bool groupByStream(const AnalysisOptions& options, std::vector<StreamGains>& groups, std::string& error);

// Gains of the default stream: ChannelMode::oneChannel the clamped channel at 1.0, otherwise 1/n on
// every channel.
std::vector<std::pair<int32_t, float>> defaultStreamGains(const AnalysisOptions& options, int32_t channels);

// The channels among the stream's `channels` that the gains mix: the only ones a reader of the
// stream needs to decode.
ChannelSelection mixedChannels(const std::vector<std::pair<int32_t, float>>& gains, int32_t channels);

// out[i] += plane[channel][offset + i] × gain for every pair whose channel exists among the
// planes, i below out.size() and the plane's remaining length.
void addMix(const std::vector<std::vector<float>>& planes, size_t offset,
            const std::vector<std::pair<int32_t, float>>& gains, std::vector<float>& out);

// out = `count` zeros followed by addMix, to the last bit, in one pass where every pair's plane
// reaches that far: each sample's products are still added to its zero in the pairs' order.
void mix(const std::vector<std::vector<float>>& planes, size_t offset,
         const std::vector<std::pair<int32_t, float>>& gains, size_t count, std::vector<float>& out);

}  // namespace detail
}  // namespace qvl::audio
