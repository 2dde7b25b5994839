#include "audio/mixed_segment_reader.h"

#include <algorithm>

namespace qvl::audio {

bool MixedSegmentReader::open(const std::filesystem::path& path, const AnalysisOptions& options) {
  parts.clear();
  error.clear();
  if (options.mode == ChannelMode::automatic) {
    error = "MixedSegmentReader needs resolved channel options";
    return false;
  }
  std::vector<detail::StreamGains> groups;
  if (!detail::groupByStream(options, groups, error)) return false;
  for (detail::StreamGains& group : groups) {
    Part part;
    if (!part.reader.open(path, AudioReader::Options{group.stream})) {
      error = part.reader.error;
      parts.clear();
      return false;
    }
    part.gains = options.mode == ChannelMode::sources ? std::move(group.gains)
                                                      : detail::defaultStreamGains(options, part.reader.desc.channels);
    part.reader.selectChannels(detail::mixedChannels(part.gains, part.reader.desc.channels));
    if (parts.empty()) {
      sampleRate = part.reader.desc.sampleRate;
      startOffset = part.reader.desc.startOffset;
    } else if (part.reader.desc.sampleRate != sampleRate) {
      error = "streams with different sample rates";
      parts.clear();
      return false;
    }
    parts.push_back(std::move(part));
  }
  return !parts.empty();
}

int32_t MixedSegmentReader::readMixed(int64_t start, int64_t length, std::vector<float>& out,
                                      const CancellationToken* token) {
  const auto count = static_cast<size_t>(std::max<int64_t>(length, 0));
  if (parts.empty()) out.assign(count, 0.0f);
  for (size_t p = 0; p < parts.size(); ++p) {
    const int32_t status = parts[p].reader.readSegment(start, length, planes_, token);
    if (status == kReadError) {
      error = parts[p].reader.error;
      return kReadError;
    }
    if (status == kReadCancelled) return kReadCancelled;
    if (p == 0)
      detail::mix(planes_, 0, parts[p].gains, count, out);
    else
      detail::addMix(planes_, 0, parts[p].gains, out);
  }
  return kReadData;
}

}  // namespace qvl::audio
