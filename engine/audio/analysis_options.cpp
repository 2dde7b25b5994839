/*
 * Turns a choice of channels into (channel, gain) pairs and applies them to planar float samples
 * to give one mono signal. For a source list, groupByStream settles the gains at once; for the
 * other modes it leaves them empty, and defaultStreamGains supplies them when the stream's channel
 * count is known. The pairs then go to mixedChannels, which marks what has to be decoded, and to
 * mix, which falls back on addMix when its single pass does not fit. Nothing is kept between
 * calls.
 */
#include "audio/analysis_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <fmt/format.h>

namespace qvl::audio {

std::string describeChannels(const AnalysisOptions& options) {
  switch (options.mode) {
    case ChannelMode::mix:
      return "mix";
    case ChannelMode::oneChannel:
      return fmt::format("ch{}", options.channel);
    case ChannelMode::automatic:
      return "auto";
    default:
      break;  // the sources, also for a mode out of range
  }
  if (options.sources.empty()) return "none";
  std::string text;
  for (size_t i = 0; i < options.sources.size(); ++i) {
    const ChannelSource& s = options.sources[i];
    // A negative gain writes its own separator, and a leading plus is left out: gains 1 and -0.5
    // on channels 0 and 1 of stream 0 give "s0c0-s0c1*0.500".
    if (s.gain < 0.0f)
      text += '-';
    else if (i > 0)
      text += '+';
    text += fmt::format("s{}c{}", s.stream, s.channel);
    const float magnitude = std::fabs(s.gain);
    if (std::fabs(magnitude - 1.0f) > 1e-6f) text += fmt::format("*{:.3f}", magnitude);
  }
  return text;
}

void mixChannels(const std::vector<std::vector<float>>& planes, size_t offset, size_t count,
                 const AnalysisOptions& options, std::vector<float>& out) {
  // Samples past the end of a plane stay at this zero, so out has count samples however short the
  // planes are.
  out.assign(count, 0.0f);
  if (planes.empty()) return;
  if (options.mode == ChannelMode::oneChannel) {
    // Out-of-range channels go to the nearest plane: with two planes, -1 reads plane 0 and 7 reads
    // plane 1. The subtraction relies on the return for empty planes above.
    const size_t c = std::min<size_t>(static_cast<size_t>(std::max(options.channel, 0)), planes.size() - 1);
    const std::vector<float>& plane = planes[c];
    if (offset < plane.size()) {
      const size_t n = std::min(count, plane.size() - offset);
      std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
    }
    return;
  }
  const float weight = 1.0f / static_cast<float>(planes.size());
  std::vector<std::pair<int32_t, float>> gains;
  for (size_t c = 0; c < planes.size(); ++c) gains.emplace_back(static_cast<int32_t>(c), weight);
  detail::addMix(planes, offset, gains, out);
}

namespace detail {

bool groupByStream(const AnalysisOptions& options, std::vector<StreamGains>& groups, std::string& error) {
  groups.clear();
  if (options.mode != ChannelMode::sources) {
    groups.push_back(StreamGains{-1, {}});
    return true;
  }
  double total = 0.0;
  // The total runs over the sources of all streams, not per stream, since the streams' mixes are
  // later added together. Gains 1 and -1 total 2 and become 0.5 and -0.5.
  for (const ChannelSource& s : options.sources) total += std::fabs(s.gain);
  // Written as a negation so that a NaN total is refused too.
  if (options.sources.empty() || !(total > 0.0)) {
    error = "no channel sources";
    return false;
  }
  // The map's key order gives the ascending stream order. A channel listed twice keeps two pairs,
  // and both are added in the mix.
  std::map<int32_t, StreamGains> byStream;
  for (const ChannelSource& s : options.sources) {
    StreamGains& group = byStream[s.stream];
    group.stream = s.stream;
    group.gains.emplace_back(s.channel, static_cast<float>(s.gain / total));
  }
  for (auto& [stream, group] : byStream) groups.push_back(std::move(group));
  return true;
}

std::vector<std::pair<int32_t, float>> defaultStreamGains(const AnalysisOptions& options, int32_t channels) {
  if (options.mode == ChannelMode::oneChannel) {
    const int32_t c = options.channel < 0 ? 0 : std::min(options.channel, std::max(channels - 1, 0));
    return {{c, 1.0f}};
  }
  // At least one pair is returned even for a channel count of 0, which also keeps the division
  // defined; addMix skips a pair whose plane does not exist.
  const int32_t n = std::max(channels, 1);
  std::vector<std::pair<int32_t, float>> gains;
  for (int32_t i = 0; i < n; ++i) gains.emplace_back(i, 1.0f / static_cast<float>(n));
  return gains;
}

ChannelSelection mixedChannels(const std::vector<std::pair<int32_t, float>>& gains, int32_t channels) {
  ChannelSelection selection;
  // A negative count is raised to 0 first, as the cast would turn it into an enormous size.
  selection.taken.assign(static_cast<size_t>(std::max(channels, 0)), false);
  for (const auto& [channel, gain] : gains)
    if (channel >= 0 && channel < channels) selection.taken[static_cast<size_t>(channel)] = true;
  return selection;
}

void addMix(const std::vector<std::vector<float>>& planes, size_t offset,
            const std::vector<std::pair<int32_t, float>>& gains, std::vector<float>& out) {
  for (const auto& [channel, gain] : gains) {
    if (channel < 0 || static_cast<size_t>(channel) >= planes.size()) continue;
    const std::vector<float>& plane = planes[static_cast<size_t>(channel)];
    // Has to precede the subtraction below, which is unsigned and would wrap for an offset past
    // the end.
    if (offset >= plane.size()) continue;
    const size_t n = std::min(out.size(), plane.size() - offset);
    const float* src = plane.data() + offset;
    float* dst = out.data();
    for (size_t i = 0; i < n; ++i) dst[i] += src[i] * gain;
  }
}

// Collects a sample pointer per usable pair, then writes each output sample once. A fifth usable
// pair, or a plane with fewer than count samples after offset, sends the whole mix through addMix
// instead; nothing has been written to out by then, so starting over is harmless.
void mix(const std::vector<std::vector<float>>& planes, size_t offset,
         const std::vector<std::pair<int32_t, float>>& gains, size_t count, std::vector<float>& out) {
  struct Source {
    const float* samples;
    float gain;
  };
  constexpr size_t kMaxFused = 4;
  std::array<Source, kMaxFused> sources{};
  size_t used = 0;
  for (const auto& [channel, gain] : gains) {
    if (channel < 0 || static_cast<size_t>(channel) >= planes.size()) continue;
    const std::vector<float>& plane = planes[static_cast<size_t>(channel)];
    if (used == kMaxFused || offset >= plane.size() || plane.size() - offset < count) {
      out.assign(count, 0.0f);
      addMix(planes, offset, gains, out);
      return;
    }
    sources[used++] = {plane.data() + offset, gain};
  }
  // Old contents may remain after the resize, so each case below must write all count samples.
  out.resize(count);
  float* dst = out.data();
  // 0.0f + x is not x for x = -0.0f: the zero is added as the separate pass added to it. One and
  // two channels, the usual mixes, get loops of their own so that they run in vectors.
  switch (used) {
    case 0:
      std::fill_n(dst, count, 0.0f);
      return;
    case 1:
      for (size_t i = 0; i < count; ++i) dst[i] = 0.0f + sources[0].samples[i] * sources[0].gain;
      return;
    case 2:
      for (size_t i = 0; i < count; ++i)
        dst[i] = (0.0f + sources[0].samples[i] * sources[0].gain) + sources[1].samples[i] * sources[1].gain;
      return;
    default:
      // Adds in the order of the pairs, as addMix does; float addition in another order could
      // change the last bits.
      for (size_t i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (size_t k = 0; k < used; ++k) sum += sources[k].samples[i] * sources[k].gain;
        dst[i] = sum;
      }
  }
}

}  // namespace detail
}  // namespace qvl::audio
