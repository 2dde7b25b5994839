#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_desc.h"
#include "audio/channel_selection.h"
#include "audio/parsed_media.h"
#include "foundation/cancellation_token.h"

namespace qvl::audio {

// One block of the reader's timeline.
struct AudioChunk {
  int64_t start = 0;                    // reader position of the first sample (stream sample 0 = 0); never negative
  int64_t rawStart = kUnknownPosition;  // the decoder's start as delivered
  int32_t frames = 0;                   // samples per channel
  // Exactly desc.channels planes: `frames` samples in those of the selected channels, none in the others.
  std::vector<std::vector<float>> planes;
};

// One audio stream of a media file as blocks of planar float samples on one jitter-free
// timeline that starts at the stream's sample 0. Used by one thread at a time.
class AudioReader {
 public:
  struct Options {
    int32_t stream = -1;  // listed index of the stream; -1: the first audio stream
  };

  AudioReader();
  ~AudioReader();
  AudioReader(AudioReader&&) noexcept;
  AudioReader& operator=(AudioReader&&) noexcept;

  // Tries the openers in a fixed order: WAVE, the containers the engine parses, MXF, the platform.
  bool open(const std::filesystem::path& path, const Options& options);
  // The same on a file already parsed: nothing is parsed or opened again.
  bool open(const std::shared_ptr<const ParsedMedia>& media, const Options& options);
  bool open(const std::filesystem::path& path) { return open(path, Options{}); }
  // Takes charge of a decoder opened elsewhere, as open does after choosing it.
  bool adopt(std::unique_ptr<detail::AudioDecoder> decoder, const AudioStreamDesc& description);
  bool isOpen() const;
  void close();
  // From now on only these channels are decoded: the planes of the others come empty from read
  // and readSegment. Every channel until called, again after each open; a selection that takes
  // none of the stream's channels takes them all.
  void selectChannels(ChannelSelection selection);

  // The file's audio streams in their opener's order; empty with `*error` (may be null) set on failure.
  static std::vector<AudioStreamDesc> listAudioStreams(const std::filesystem::path& path, std::string* error);
  static std::vector<AudioStreamDesc> listAudioStreams(const ParsedMedia& media, std::string* error);

  // kReadData with the next block, kReadEnd, kReadError (with `error` set) or kReadCancelled.
  int32_t read(AudioChunk& chunk, const CancellationToken* token);
  // Positions the reader at reader position `sample`; false when the decoder refuses.
  bool seek(int64_t sample);
  // `planes` = desc.channels planes, those of the selected channels holding positions
  // [start, start + length) and the others empty; positions outside the stream read as zeros.
  // kReadData, kReadError (with `error` set) or kReadCancelled.
  int32_t readSegment(int64_t start, int64_t length, std::vector<std::vector<float>>& planes,
                      const CancellationToken* token);

 private:
  void reset();  // closed, no error, counters at 0

  std::unique_ptr<detail::AudioDecoder> decoder_;
  ChannelSelection selection_;
  // The decoder's block, its planes traded with each chunk's so that, once grown, neither side
  // allocates again; and readSegment's chunk, kept for the same reason.
  detail::DecodedBlock block_;
  AudioChunk segmentChunk_;

 public:
  AudioStreamDesc desc;
  std::string error;                    // last failure of open, read or readSegment
  int64_t decodeErrors = 0;             // the decoder's count, refreshed after every block
  int64_t discontinuities = 0;          // timestamp jumps of more than one sample
  int64_t totalFrames = 0;              // samples per channel delivered since open
  int64_t expected = kUnknownPosition;  // where the next block should start
};

}  // namespace qvl::audio
