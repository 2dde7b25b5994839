#include "audio/analysis_stream.h"

#include <algorithm>

#include "audio/channel_resolution.h"
#include "foundation/rational.h"

namespace qvl::audio {
namespace {

constexpr int64_t kGapPiece = 1 << 20;  // silence fed to a resampler per pull
// Silence a stream may gain beyond its decoded audio, and beyond its stated end.
constexpr int64_t kGapSlackSeconds = 60;
// No recording pauses its sound for longer within one file.
constexpr int64_t kLongestPauseSeconds = 24 * 3600;
constexpr size_t kPullUntil = 4096;  // resampled samples a pipe holds before read stops pulling

// Where the movie ends, in samples at `rate`: an MP4 track that starts late counts its length from
// its first sample, while its time stamps run on the movie's clock. -1 for other files.
int64_t movieEnd(const ParsedMedia& media, int32_t rate) {
  if (!media.movie || !media.movie->ok || media.movie->timescale == 0 || media.movie->duration > INT64_MAX) return -1;
  return Rational::rescale(static_cast<int64_t>(media.movie->duration), Rational(1, media.movie->timescale),
                           Rational(1, rate), Rounding::nearest);
}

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
  if (options.mode == ChannelMode::automatic) {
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
    pipe->gains = options.mode == ChannelMode::sources
                      ? std::move(group.gains)
                      : detail::defaultStreamGains(options, pipe->reader.desc.channels);
    pipe->reader.selectChannels(detail::mixedChannels(pipe->gains, pipe->reader.desc.channels));
    pipe->resampler.emplace(pipe->reader.desc.sampleRate, options.sampleRate, 0.92, 64);
    pipe->fileEnd = movieEnd(*media, pipe->reader.desc.sampleRate);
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

int32_t AnalysisStream::Pipe::take(AudioChunk& chunk, const CancellationToken* token, std::string& err) {
  if (hasFollowing) {
    std::swap(chunk, following);
    hasFollowing = false;
    return kReadData;
  }
  if (endAhead) return kReadEnd;
  const int32_t status = reader.read(chunk, token);
  if (status == kReadError) err = reader.error;
  return status;
}

// A gap is filled when it stays within the stream's span and either keeps the silence within a
// minute of the audio decoded so far, or is a pause the sound resumes from: audio that runs on
// without a break after it. Time stamps that jump at every block (a damaged or coarse time
// scale) or jump far past the span are not a pause: the block follows on by sample count.
int32_t AnalysisStream::Pipe::judgeGap(const CancellationToken* token, std::string& err) {
  gapLeft = pending.start > nextPos ? pending.start - nextPos : 0;
  if (gapLeft == 0) return kReadData;
  const __int128 rate = std::max<int32_t>(reader.desc.sampleRate, 1);
  const __int128 slack = kGapSlackSeconds * rate;
  const int64_t span = std::max(reader.desc.length, fileEnd);
  const bool inSpan = span < 0 || static_cast<__int128>(pending.start) <= slack + span;
  if (inSpan && static_cast<__int128>(gapFilled) + gapLeft <= slack + decoded) return kReadData;
  if (inSpan && span >= 0 && gapLeft <= kLongestPauseSeconds * rate) {
    if (!hasFollowing && !endAhead) {
      const int32_t status = reader.read(following, token);
      if (status == kReadError) err = reader.error;
      if (status != kReadData && status != kReadEnd) return status;
      hasFollowing = status == kReadData;
      endAhead = status == kReadEnd;
    }
    if (hasFollowing && following.start == pending.start + pending.frames) return kReadData;
  }
  pending.start = nextPos;
  gapLeft = 0;
  return kReadData;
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
    const int32_t status = take(pending, token, err);
    if (status == kReadEnd) {
      resampler->finish(out);
      ended = true;
      return kReadData;
    }
    if (status != kReadData) return status;
    hasPending = true;
    gapJudged = false;
  }
  if (!gapJudged) {
    const int32_t status = judgeGap(token, err);
    if (status != kReadData) return status;
    gapJudged = true;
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
