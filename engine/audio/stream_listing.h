#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_stream_desc.h"
#include "foundation/open_file.h"
#include "foundation/rational.h"
#include "media/mkv/matroska_file.h"
#include "media/mp4/movie.h"
#include "media/mxf/mxf_file.h"
#include "media/ts/ts_file.h"

namespace qvl::audio {

// The audio streams the engine can decode, described from a file or from a container already
// parsed, numbered as AudioReader's stream option takes them.

// The one PCM stream (index 0) of a WAVE, RF64 or BW64 file. Empty with `err` untouched when the
// file is not a PCM WAVE file the engine takes; "Cannot open" when it is but cannot be read.
std::vector<AudioStreamDesc> listWav(const std::filesystem::path& path, std::string* err);

// An MP4 file with one sound track that cannot be described lists nothing: the platform then
// decodes the whole file.
std::vector<AudioStreamDesc> listMp4(const media::mp4::Movie& movie);
// With the file's path, an Opus stream's length is exact (its first and last blocks are read);
// otherwise lengths follow the segment's duration.
std::vector<AudioStreamDesc> listMkv(const media::mkv::File& file, const std::filesystem::path& path = {});
std::vector<AudioStreamDesc> listMkv(const media::mkv::File& file, const std::shared_ptr<const OpenFile>& opened);
std::vector<AudioStreamDesc> listTs(const media::ts::File& file);

// Every sound track of an MXF file. Indices count the picture stream first when there is one.
std::vector<AudioStreamDesc> listMxf(const media::mxf::File& file);

// Files the engine does not parse itself (MP3, ADTS AAC, FLAC, AIFF, Ogg, ...) are read through
// the platform's media back end (libavformat/libavcodec). Only plain local files are opened,
// through the file protocol alone and ordinary container demuxers, so a file's content can never
// make the engine open another file or a network address.

// A video stream of such a file, so that a camera file the platform reads is known as one.
struct PlatformVideoDesc {
  int32_t index = -1;  // position among all the file's streams, as for audio
  std::string codec;   // the back end's codec name ("h264", "mpeg2video", "mpeg4", ...)
  int32_t width = 0;
  int32_t height = 0;
  Rational frameRate{0, 1};  // average frames per second; 0/1 when unknown
  Rational timeBase{0, 1};
  std::optional<int64_t> startTs;     // timeBase ticks; absent when the container does not say
  std::optional<int64_t> durationTs;  // timeBase ticks; absent when only estimated
  std::optional<int64_t> frameCount;  // absent when the container does not count its frames
};

// An audio stream of such a file.
struct PlatformAudioDesc {
  AudioStreamDesc desc;            // its length counts from the file's start
  std::optional<int64_t> startTs;  // desc.timeBase ticks; absent when the container does not say
};

// Everything the platform lists in one opening of a file.
struct PlatformStreams {
  std::vector<PlatformAudioDesc> audio;
  std::vector<PlatformVideoDesc> video;  // attached pictures (cover art) are not video
  // The file's start in seconds on the container's clock: where its earliest audio or video
  // stream begins, never below 0. Decoded audio is placed relative to it: a stream that starts
  // there has its sample 0 at position 0.
  Rational start{0, 1};
};

// The audio and video streams of the file; a stream's index is its position among all the
// file's streams. With no streams at all and `err` given: "Cannot open: unsupported or damaged
// file".
PlatformStreams listPlatformStreams(const std::filesystem::path& path, std::string* err);

// The audio streams alone, numbered as above.
std::vector<AudioStreamDesc> listPlatform(const std::filesystem::path& path, std::string* err);

// The back end's name and the system's, e.g. "FFmpeg 5.1, Linux 6.1".
std::string platformName();

}  // namespace qvl::audio
