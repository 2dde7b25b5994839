#include "audio/analysis_stream.h"

#include <algorithm>

#include "audio/channel_resolution.h"

namespace qvl::audio {
namespace {

constexpr int64_t kGapPiece = 1 << 20;  // silence fed to a resampler per pull
// Silence a stream may gain beyond its decoded audio, and beyond its stated end.
constexpr int64_t kGapSlackSeconds = 60;
constexpr size_t kPullUntil = 4096;     // resampled samples a pipe holds before read stops pulling

}  // namespace

bool AnalysisStream::open(const std::filesystem::path& path, const AnalysisOptions& opts) {
  return open(parseMedia(path), opts);
}

bool AnalysisStream::open(const std::shared_ptr<const ParsedMedia>& media, const AnalysisOptions& opts) {
  pipes.clear();
  error.clear();
  delivered = 0;
  options = opts;
  if (options.sampleRate < 1) {
    error = "invalid analysis sample rate";
    return false;
  }
  if (options.mode == 3) {
    ChannelSelectionResult resolved = resolveChannels(media, options, kChannelMeasureSeconds);
    if (!resolved.ok) {
      error = resolved.error;
      return false;
    }
    options = std::move(resolved.options);
  }
  std::vector<detail::StreamGains> groups;
  if (!detail::groupByStream(options, groups, error)) return false;
  for (detail::StreamGains& group : groups) {
    auto pipe = std::make_unique<Pipe>();
    if (!pipe->reader.open(media, AudioReader::Options{group.stream})) {
      error = pipe->reader.error;
      pipes.clear();
      return false;
    }
    pipe->gains = options.mode == 2 ? std::move(group.gains)
                                    : detail::defaultStreamGains(options, pipe->reader.desc.channels);
    pipe->reader.selectChannels(detail::mixedChannels(pipe->gains, pipe->reader.desc.channels));
    pipe->resampler.emplace(pipe->reader.desc.sampleRate, options.sampleRate, 0.92, 64);
    pipes.push_back(std::move(pipe));
  }
  return true;
}

void AnalysisStream::Pipe::feedGapPiece() {
  const int64_t n = std::min(gapLeft, kGapPiece);
  resampler->input.pushSilence(static_cast<size_t>(n));
  resampler->produce(out);
  gapLeft -= n;
  gapFilled += n;
}

// Silence is bounded by the stream's real content: in all it may not outgrow the audio decoded
// so far by more than the slack, nor reach past the stated end by more than the slack. A jump
// beyond that is a damaged or coarse time stamp: the block follows on by sample count instead.
bool AnalysisStream::Pipe::fillable(int64_t start, int64_t gap) const {
  const __int128 slack = static_cast<__int128>(kGapSlackSeconds) * std::max<int32_t>(reader.desc.sampleRate, 1);
  if (static_cast<__int128>(gapFilled) + gap > slack + decoded) return false;
  return reader.desc.length < 0 || static_cast<__int128>(start) <= slack + reader.desc.length;
}

void AnalysisStream::Pipe::consume(const AudioChunk& chunk) {
  const int64_t skip = chunk.start < nextPos ? std::min<int64_t>(nextPos - chunk.start, chunk.frames) : 0;
  overlapDropped += skip;
  const int64_t remaining = chunk.frames - skip;
  decoded += remaining;
  if (remaining > 0) {
    detail::mix(chunk.planes, static_cast<size_t>(skip), gains, static_cast<size_t>(remaining), mix);
    resampler->input.push(mix.data(), mix.size());
    resampler->produce(out);
  }
  nextPos = std::max(nextPos, chunk.start + chunk.frames);
}

int32_t AnalysisStream::Pipe::pull(const CancellationToken* token, std::string& err) {
  if (ended) return kReadEnd;
  if (!hasPending) {
    const int32_t status = reader.read(pending, token);
    if (status == kReadEnd) {
      resampler->finish(out);
      ended = true;
      return kReadData;
    }
    if (status == kReadError) {
      err = reader.error;
      return kReadError;
    }
    if (status != kReadData) return status;
    hasPending = true;
    gapLeft = pending.start > nextPos ? pending.start - nextPos : 0;
    if (gapLeft > 0 && !fillable(pending.start, gapLeft)) {
      pending.start = nextPos;
      gapLeft = 0;
    }
  }
  if (gapLeft > 0) {
    if (isCancelled(token)) return kReadCancelled;
    feedGapPiece();
    if (gapLeft > 0) return kReadData;
  }
  hasPending = false;
  consume(pending);
  return kReadData;
}

int32_t AnalysisStream::read(std::vector<float>& out, const CancellationToken* token) {
  out.clear();
  if (pipes.empty()) return kReadError;
  for (auto& pipe : pipes) {
    while (!pipe->ended && pipe->out.size() < kPullUntil) {
      const int32_t status = pipe->pull(token, error);
      if (status == kReadError || status == kReadCancelled) return status;
    }
  }
  bool anyLive = false;
  size_t liveMin = SIZE_MAX;
  size_t endedMax = 0;
  for (const auto& pipe : pipes) {
    if (pipe->ended) {
      endedMax = std::max(endedMax, pipe->out.size());
    } else {
      anyLive = true;
      liveMin = std::min(liveMin, pipe->out.size());
    }
  }
  const size_t n = anyLive ? liveMin : endedMax;
  if (n == 0) return kReadEnd;
  out.assign(n, 0.0f);
  for (auto& pipe : pipes) {
    const size_t m = std::min(n, pipe->out.size());
    const float* resampled = pipe->out.data();
    for (size_t i = 0; i < m; ++i) out[i] += resampled[i];
    pipe->out.drop(m);
  }
  delivered += static_cast<int64_t>(n);
  return kReadData;
}

const AudioStreamDesc& AnalysisStream::source() const { return pipes.empty() ? emptyDesc : pipes.front()->reader.desc; }

int64_t AnalysisStream::gapSamplesFilled() const {
  int64_t most = 0;
  for (const auto& pipe : pipes) most = std::max(most, pipe->gapFilled);
  return most;
}

int64_t AnalysisStream::overlapSamplesDropped() const {
  int64_t most = 0;
  for (const auto& pipe : pipes) most = std::max(most, pipe->overlapDropped);
  return most;
}

int64_t AnalysisStream::decodeErrors() const {
  int64_t sum = 0;
  for (const auto& pipe : pipes) sum += pipe->reader.decodeErrors;
  return sum;
}

int32_t AnalysisStream::totalChannels() const {
  int32_t sum = 0;
  for (const auto& pipe : pipes) sum += pipe->reader.desc.channels;
  return sum;
}

}  // namespace qvl::audio
