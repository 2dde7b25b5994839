/*
 * Delivers the chosen channels of a media file as one mono signal, summing one pipe per source
 * stream. Opening settles the channel choice, then gives each pipe a reader, gains and a
 * resampler. Reading pulls blocks through the pipes until each has samples or counted silence
 * ready or has ended, then takes the same length from all of them, which keeps the streams
 * aligned. In a pipe, the queued samples come before the counted silence, and a block that follows
 * a gap waits until that silence is used up.
 */
#include "audio/analysis_stream.h"

#include <algorithm>

#include "audio/channel_resolution.h"

namespace qvl::audio {
namespace {

// A threshold, not a cap: a pipe holding 4095 samples still takes in a whole further block.
constexpr size_t kPullUntil = 4096;  // resampled samples a pipe holds before read stops pulling
// Silence the reader without a count of its own gets per block, as samples.
constexpr int64_t kSilencePerBlock = 1 << 20;

}  // namespace

bool AnalysisStream::open(const std::filesystem::path& path, const AnalysisOptions& opts) {
  return open(parseMedia(path), opts);
}

// Starts from a clean state, so the object can be reopened. A failure leaves no pipes, and later
// reads then return kReadError.
bool AnalysisStream::open(const std::shared_ptr<const ParsedMedia>& media, const AnalysisOptions& opts) {
  pipes.clear();
  error.clear();
  delivered = 0;
  options = opts;
  if (options.sampleRate < 1) {
    error = "invalid analysis sample rate";
    return false;
  }
  // Resolved before grouping, because groupByStream and defaultStreamGains would treat automatic
  // like a plain mix.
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
    // The default gains depend on the channel count, which is known only now that the reader is
    // open.
    pipe->gains = options.mode == ChannelMode::sources
                      ? std::move(group.gains)
                      : detail::defaultStreamGains(options, pipe->reader.desc.channels);
    pipe->reader.selectChannels(detail::mixedChannels(pipe->gains, pipe->reader.desc.channels));
    pipe->resampler.emplace(pipe->reader.desc.sampleRate, options.sampleRate, 0.92, 64);
    pipes.push_back(std::move(pipe));
  }
  return true;
}

// Drops the frames before nextPos, then mixes and resamples the rest. With nextPos at 1000, a
// block of 300 frames starting at 900 loses 100 and moves nextPos to 1200.
void AnalysisStream::Pipe::consume(const AudioChunk& chunk) {
  const int64_t skip = chunk.start < nextPos ? std::min<int64_t>(nextPos - chunk.start, chunk.frames) : 0;
  overlapDropped += skip;
  const int64_t remaining = chunk.frames - skip;
  if (remaining > 0) {
    detail::mix(chunk.planes, static_cast<size_t>(skip), gains, static_cast<size_t>(remaining), mix);
    resampler->input.push(mix.data(), mix.size());
    resampler->produce(out);
  }
  // The maximum keeps a block that lies wholly in covered time from moving the position back.
  nextPos = std::max(nextPos, chunk.start + chunk.frames);
}

int32_t AnalysisStream::Pipe::pull(const CancellationToken* token, std::string& err) {
  if (ended) return kReadEnd;
  if (silence > 0) return kReadData;  // the block after the gap waits behind its silence
  if (!hasPending) {
    const int32_t status = reader.read(pending, token);
    if (status == kReadEnd) {
      // Flushing may still add samples, so this call reports data; the end is reported from the
      // next call on.
      resampler->finish(out);
      ended = true;
      return kReadData;
    }
    if (status == kReadError) err = reader.error;
    if (status != kReadData) return status;
    hasPending = true;
    // Counted in frames at the source rate. nextPos starts at 0, so a stream whose first block
    // starts at 480 begins with a gap of 480.
    const int64_t gap = pending.start > nextPos ? pending.start - nextPos : 0;
    if (gap > 0) {
      // At 48000 Hz the budget is 4,147,200,000 frames. The wide type keeps the sum with gapFilled
      // from overflowing on extreme time stamps.
      const __int128 budget = static_cast<__int128>(kMostGapSeconds) * std::max<int32_t>(reader.desc.sampleRate, 1);
      if (gapFilled + static_cast<__int128>(gap) > budget) {
        err = kGapsTooLongText;
        return kReadError;
      }
      gapFilled += gap;
      silence = resampler->pushSilence(gap, out);
      // hasPending stays set, so the next pull skips both the read and the gap check and the gap
      // is not counted twice.
      if (silence > 0) return kReadData;
    }
  }
  hasPending = false;
  consume(pending);
  return kReadData;
}

int32_t AnalysisStream::read(std::vector<float>& out, const CancellationToken* token) {
  int64_t silence = 0;
  const int32_t status = readBlock(out, silence, kSilencePerBlock, token);
  // At most 1,048,576 zeros are added per call; a longer run continues in the following calls.
  out.resize(out.size() + static_cast<size_t>(silence), 0.0f);
  return status;
}

int32_t AnalysisStream::read(std::vector<float>& out, int64_t& silence, const CancellationToken* token) {
  return readBlock(out, silence, INT64_MAX, token);
}

int32_t AnalysisStream::readBlock(std::vector<float>& out, int64_t& silence, int64_t mostSilence,
                                  const CancellationToken* token) {
  out.clear();
  silence = 0;
  if (pipes.empty()) return kReadError;
  for (auto& pipe : pipes) {
    // An error or cancellation leaves this loop before anything is taken from the pipes, so what
    // they have queued stays there.
    while (!pipe->ended && pipe->silence == 0 && pipe->out.size() < kPullUntil) {
      const int32_t status = pipe->pull(token, error);
      if (status == kReadError || status == kReadCancelled) return status;
    }
  }
  // What each pipe holds next: its samples, or else its silence.
  const auto ahead = [](const Pipe& pipe) {
    return pipe.out.empty() ? pipe.silence : static_cast<int64_t>(pipe.out.size());
  };
  bool anyLive = false, anySamples = false;
  int64_t liveMin = INT64_MAX, endedMax = 0;
  for (const auto& pipe : pipes) {
    if (pipe->ended) {
      endedMax = std::max(endedMax, ahead(*pipe));
    } else {
      anyLive = true;
      liveMin = std::min(liveMin, ahead(*pipe));
    }
    anySamples = anySamples || !pipe->out.empty();
  }
  // Live pipes limit the block to what all of them have ready; an ended one merely runs out. With
  // 5000 and 4200 ready in live pipes and 100 in an ended one, n is 4200. Once all have ended, the
  // longest remainder sets the length.
  int64_t n = anyLive ? liveMin : endedMax;
  // A live pipe leaves the pull loop with something ready, so zero means that all have ended and
  // are empty.
  if (n == 0) return kReadEnd;
  if (!anySamples) {
    n = std::min(n, mostSilence);
    // The inner minimum keeps an ended pipe, whose count is already 0, from going negative.
    for (auto& pipe : pipes) pipe->silence -= std::min(n, pipe->silence);
    silence = n;
    delivered += n;
    return kReadData;
  }
  out.assign(static_cast<size_t>(n), 0.0f);
  for (auto& pipe : pipes) {
    if (pipe->out.empty()) {
      pipe->silence -= std::min(n, pipe->silence);
      continue;
    }
    // Less than n only for an ended pipe, whose missing samples count as zeros.
    const size_t m = std::min(static_cast<size_t>(n), pipe->out.size());
    const float* resampled = pipe->out.data();
    for (size_t i = 0; i < m; ++i) out[i] += resampled[i];
    pipe->out.drop(m);
  }
  delivered += n;
  return kReadData;
}

const AudioStreamDesc& AnalysisStream::source() const { return pipes.empty() ? emptyDesc : pipes.front()->reader.desc; }

// Each pipe counts at its own source rate, not at the analysis rate.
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

// Counts all channels of the opened streams, including those the mix leaves out.
int32_t AnalysisStream::totalChannels() const {
  int32_t sum = 0;
  for (const auto& pipe : pipes) sum += pipe->reader.desc.channels;
  return sum;
}

}  // namespace qvl::audio
