#include "audio/audio_reader.h"

#include <algorithm>

#include "audio/detail/container_decoder.h"
#include "audio/detail/container_streams.h"
#include "audio/detail/pcm_decoder.h"
#include "audio/detail/platform_file_decoder.h"

namespace qvl::audio {
namespace {

// Decoder positions come from files: saturate instead of overflowing.
int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t subSat(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}

// Segment reads allocate channels × length up front, and the channel choice keeps 30 s of every
// channel: a header claiming an absurd rate or channel count must not make that unbounded.
// 2^22 samples a second (about 600 MB for the channel choice) still admits 87 channels at
// 48 kHz or 43 at 96 kHz.
constexpr int64_t kMaxSamplesPerSecond = int64_t{1} << 22;
constexpr int32_t kMaxChannels = 1024;
// No recording is made below or above these rates; a header that says so is damaged, and a rate
// of a few hertz would make every block grow thousands of times when resampled.
constexpr int32_t kMinSampleRate = 1000;
constexpr int32_t kMaxSampleRate = 768000;

// A block whose planes disagree with its frame count is cut to what the planes hold, so that
// every plane of a chunk has exactly `frames` samples.
int32_t usableFrames(const detail::DecodedBlock& block) {
  size_t longest = 0;
  for (const auto& plane : block.planes) longest = std::max(longest, plane.size());
  return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(block.frames, 0)), longest));
}

}  // namespace

AudioReader::AudioReader() = default;
AudioReader::~AudioReader() = default;
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;

void AudioReader::reset() {
  close();
  error.clear();
  decodeErrors = discontinuities = totalFrames = 0;
  expected = kUnknownPosition;
}

bool AudioReader::open(const std::filesystem::path& path, const Options& options) {
  return open(parseMedia(path), options);
}

bool AudioReader::open(const std::shared_ptr<const ParsedMedia>& media, const Options& options) {
  reset();
  if (!media->file) {
    error = media->error;
    return false;
  }

  AudioStreamDesc local;
  std::string err;
  std::unique_ptr<detail::AudioDecoder> decoder =
      media->wave ? detail::openWav(media->file, *media->wave, local, err) : nullptr;
  if (!decoder && err.empty()) {
    bool handled = false;
    decoder = detail::openContainer(media, options.stream, local, err, handled);
    if (!handled) {
      decoder = media->mxf ? detail::openMxf(media->file, *media->mxf, options.stream, local, err)
                           : detail::openPlatform(media->path, options.stream, local, err);
    }
  }
  if (!decoder) {
    error = err.empty() ? "No audio stream" : err;
    return false;
  }
  return adopt(std::move(decoder), local);
}

bool AudioReader::adopt(std::unique_ptr<detail::AudioDecoder> decoder, const AudioStreamDesc& description) {
  reset();
  if (!decoder) {
    error = "No audio stream";
    return false;
  }
  if (description.sampleRate < kMinSampleRate || description.sampleRate > kMaxSampleRate) {
    error = "Invalid sample rate";
    return false;
  }
  if (description.channels < 1 || description.channels > kMaxChannels ||
      static_cast<int64_t>(description.sampleRate) * description.channels > kMaxSamplesPerSecond) {
    error = "Invalid sample rate / channel count";
    return false;
  }
  decoder_ = std::move(decoder);
  desc = description;
  return true;
}

bool AudioReader::isOpen() const { return decoder_ != nullptr; }

void AudioReader::close() {
  decoder_.reset();
  desc = AudioStreamDesc{};
  selection_ = {};
}

void AudioReader::selectChannels(ChannelSelection selection) {
  selection.taken.resize(std::min(selection.taken.size(), static_cast<size_t>(std::max(desc.channels, 0))));
  if (std::find(selection.taken.begin(), selection.taken.end(), true) == selection.taken.end()) selection.taken.clear();
  selection_ = std::move(selection);
  if (decoder_) decoder_->select(selection_);
}

std::vector<AudioStreamDesc> AudioReader::listAudioStreams(const std::filesystem::path& path, std::string* error) {
  return listAudioStreams(*parseMedia(path), error);
}

std::vector<AudioStreamDesc> AudioReader::listAudioStreams(const ParsedMedia& media, std::string* error) {
  if (!media.file) {
    if (error) *error = media.error;
    return {};
  }
  if (media.wave) {
    AudioStreamDesc desc;
    std::string err;
    if (detail::openWav(media.file, *media.wave, desc, err)) return {desc};
    if (!err.empty()) {
      if (error) *error = err;
      return {};
    }
  }
  bool handled = false;
  std::vector<AudioStreamDesc> streams = detail::listContainer(media, error, handled);
  if (handled) return streams;
  if (media.mxf) {
    if (!media.mxf->ok) {
      if (error) *error = "Cannot open: " + media.mxf->error;
      return {};
    }
    return listMxf(*media.mxf);
  }
  return listPlatform(media.path, error);
}

int32_t AudioReader::read(AudioChunk& chunk, const CancellationToken* token) {
  if (!decoder_) {
    error = "not open";
    return kReadError;
  }
  for (;;) {
    detail::DecodedBlock& block = block_;
    const int32_t status = decoder_->next(block, token);
    decodeErrors = decoder_->decodeErrors;
    if (status != kReadData) {
      if (status == kReadError) error = decoder_->error.empty() ? "decode error" : decoder_->error;
      return status;
    }
    int32_t frames = usableFrames(block);
    if (frames < 1) continue;

    int64_t position;
    if (block.start == kUnknownPosition) {
      position = expected == kUnknownPosition ? 0 : expected;
    } else {
      const int64_t s = subSat(block.start, desc.startOffset);
      if (expected == kUnknownPosition) {
        position = s;
      } else if (s >= expected - 1 && s <= addSat(expected, 1)) {
        position = expected;  // one sample of jitter: absorbed
      } else {
        ++discontinuities;
        position = s;
      }
    }

    if (position < 0) {
      if (addSat(position, frames) <= 0) {
        expected = position + frames;
        continue;
      }
      const size_t cut = static_cast<size_t>(-position);
      for (auto& plane : block.planes)
        plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(std::min(cut, plane.size())));
      frames -= static_cast<int32_t>(cut);
      position = 0;
    }

    position = std::min<int64_t>(position, INT64_MAX - frames);  // so start + frames never overflows
    chunk.start = position;
    chunk.rawStart = block.start;
    chunk.frames = frames;
    chunk.planes.swap(block.planes);
    chunk.planes.resize(static_cast<size_t>(desc.channels));
    for (size_t c = 0; c < chunk.planes.size(); ++c) {
      if (selection_.takes(c))
        chunk.planes[c].resize(static_cast<size_t>(frames), 0.0f);
      else
        chunk.planes[c].clear();
    }
    expected = position + frames;
    totalFrames += frames;
    return kReadData;
  }
}

bool AudioReader::seek(int64_t sample) {
  if (!decoder_) return false;
  if (!decoder_->seek(std::max<int64_t>(0, addSat(sample, desc.startOffset)))) return false;
  expected = kUnknownPosition;
  return true;
}

int32_t AudioReader::readSegment(int64_t start, int64_t length, std::vector<std::vector<float>>& planes,
                                 const CancellationToken* token) {
  if (!decoder_) {
    error = "not open";
    return kReadError;
  }
  // Planes of the right length are written over without being cleared first: only the stretches
  // no decoded block reaches are zeroed, once the read knows them.
  const size_t planeLength = static_cast<size_t>(std::max<int64_t>(length, 0));
  planes.resize(static_cast<size_t>(desc.channels));
  for (size_t c = 0; c < planes.size(); ++c) {
    if (selection_.takes(c))
      planes[c].resize(planeLength);
    else
      planes[c].clear();
  }
  int64_t filled = 0;  // [0, filled) of every taken plane is written
  const auto zeroUpTo = [&](int64_t to) {
    if (to <= filled) return;
    for (size_t c = 0; c < planes.size(); ++c)
      if (selection_.takes(c)) std::fill(planes[c].begin() + filled, planes[c].begin() + to, 0.0f);
    filled = to;
  };
  if (length <= 0) return kReadData;

  int64_t preroll = std::max<int64_t>(4096, desc.sampleRate / 4);
  const int64_t end = addSat(start, length);
  const int64_t firstPosition = subSat(0, desc.startOffset);  // reader position of decoder position 0
  AudioChunk& chunk = segmentChunk_;
  for (int attempt = 0; attempt < 4; ++attempt, preroll *= 4) {
    const int64_t wanted = subSat(start, preroll);
    if (!seek(std::max(wanted, firstPosition))) {
      error = "seek failed";
      return kReadError;
    }
    bool first = true;
    for (;;) {
      const int32_t status = read(chunk, token);
      if (status == kReadEnd) {
        zeroUpTo(length);
        return kReadData;
      }
      if (status != kReadData) return status;
      if (first && chunk.start > start && wanted > firstPosition) break;  // resumed too late: more pre-roll
      first = false;
      const int64_t chunkEnd = chunk.start + chunk.frames;
      const int64_t from = std::max(chunk.start, start);
      const int64_t to = std::min(chunkEnd, end);
      if (from < to) {
        zeroUpTo(from - start);
        const size_t channels = std::min(planes.size(), chunk.planes.size());
        for (size_t c = 0; c < channels; ++c) {
          if (!selection_.takes(c)) continue;
          std::copy(chunk.planes[c].begin() + (from - chunk.start), chunk.planes[c].begin() + (to - chunk.start),
                    planes[c].begin() + (from - start));
        }
        filled = std::max(filled, to - start);
      }
      if (chunkEnd >= end) {
        zeroUpTo(length);
        return kReadData;
      }
    }
  }
  zeroUpTo(length);
  return kReadData;
}

}  // namespace qvl::audio
