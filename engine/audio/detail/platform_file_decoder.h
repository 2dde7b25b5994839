#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_stream_desc.h"
#include "foundation/rational.h"

namespace qvl::audio::detail {

// Files the engine does not parse itself (MP3, ADTS AAC, FLAC, AIFF, Ogg, ...), read through the
// platform's media back end (libavformat/libavcodec). Only plain local files are opened, through
// the file protocol alone and ordinary container demuxers, so a file's content can never make
// the engine open another file or a network address.

// A video stream of such a file, so that a camera file the platform reads is known as one.
struct PlatformVideoDesc {
  int32_t index = -1;  // position among all the file's streams, as for audio
  std::string codec;   // the back end's codec name ("h264", "mpeg2video", "mpeg4", ...)
  int32_t width = 0;
  int32_t height = 0;
  Rational frameRate{0, 1};  // average frames per second; 0/1 when unknown
  Rational timeBase{0, 1};
  std::optional<int64_t> durationTs;  // timeBase ticks; absent when only estimated
  std::optional<int64_t> frameCount;  // absent when the container does not count its frames
};

// Everything the platform lists in one opening of a file.
struct PlatformStreams {
  std::vector<AudioStreamDesc> audio;
  std::vector<PlatformVideoDesc> video;  // attached pictures (cover art) are not video
};

// The audio and video streams of the file; a stream's index is its position among all the
// file's streams. With no streams at all and `err` given: "Cannot open: unsupported or damaged
// file".
PlatformStreams listPlatformStreams(const std::filesystem::path& path, std::string* err);

// The audio streams alone, numbered as above.
std::vector<AudioStreamDesc> listPlatform(const std::filesystem::path& path, std::string* err);

// Opens stream `index` (a negative index takes the first usable audio stream). Stream sample 0
// is the first real sample after any encoder delay.
std::unique_ptr<AudioDecoder> openPlatform(const std::filesystem::path& path, int index, AudioStreamDesc& desc,
                                           std::string& err);

// The back end's name and the system's, e.g. "FFmpeg 5.1, Linux 6.1".
std::string platformName();

}  // namespace qvl::audio::detail
