#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/rational.h"

namespace qvl::media {

enum class StreamType { video = 0, audio = 1, data = 2, subtitle = 3 };

enum class ProbeStatus {
  ok = 0,                // a container was read and has an audio or video stream
  file_not_found = 1,    // not an existing regular file
  open_failed = 2,       // nothing could read the file
  no_stream_info = 3,    // recognised as MP4, MXF, Matroska or MPEG-TS, but its reader failed
  no_media_streams = 4,  // read, but no audio or video stream
};

const char* toString(StreamType type);     // "unknown" out of range
const char* toString(ProbeStatus status);  // "?" out of range

// One stream of a probed file.
struct StreamInfo {
  int index = 0;  // the reader's stream number; for audio, the number the audio layer opens it by
  StreamType type = StreamType::data;
  std::string codec;
  Rational timeBase{0, 1};            // tick length of startPts and durationTs
  std::optional<int64_t> startPts;    // first presentation time, in ticks
  std::optional<int64_t> durationTs;  // duration, in ticks
  std::optional<int64_t> frameCount;  // frames (video), or samples of an MP4 track
  int width = 0;
  int height = 0;
  Rational avgFrameRate{0, 1};
  Rational baseFrameRate{0, 1};  // nominal (most frequent) rate
  bool vfr = false;
  int sampleRate = 0;
  int channels = 0;
  std::string channelLayout;
  std::string language;  // three letters; "und" when unset (MP4 only)
  std::string timecode;  // start timecode, ";" before frames when drop-frame
  // Frames per second the timecode counts when the container states it apart from the video
  // (a timecode track's own rate); 0/1 otherwise.
  Rational timecodeRate{0, 1};

  // The average rate, or the base rate where the stream states no average.
  Rational frameRate() const { return avgFrameRate.num > 0 ? avgFrameRate : baseFrameRate; }
};

// The probe result of one file.
struct MediaInfo {
  std::filesystem::path path;
  ProbeStatus status = ProbeStatus::open_failed;
  std::string error;      // non-empty unless status is ok
  std::string container;  // "mov,mp4,m4a,3gp,3g2,mj2", "wav", "mxf", "matroska,webm", "mpegts", or an extension
  uint64_t fileSize = 0;  // all ones when the size cannot be read
  std::optional<int64_t> durationUs;
  std::optional<int64_t> startTimeUs;
  std::string creationTime;
  std::string timecode;  // MXF only; other containers carry it on the video stream
  std::vector<StreamInfo> streams;

  MediaInfo() = default;
  explicit MediaInfo(std::filesystem::path probed) : path(std::move(probed)) {}

  bool hasAudio() const { return firstAudio() != nullptr; }
  bool hasVideo() const { return firstVideo() != nullptr; }
  const StreamInfo* firstAudio() const { return first(StreamType::audio); }
  const StreamInfo* firstVideo() const { return first(StreamType::video); }
  // The first video stream's start timecode (the file's own for MXF) in exact seconds, its frames
  // counted at the timecode's own rate, else the stream's base rate, else its average; nothing
  // without video, timecode or rate, or for a text that does not read.
  std::optional<Rational> videoTimecode() const;

 private:
  const StreamInfo* first(StreamType type) const {
    for (const StreamInfo& s : streams)
      if (s.type == type) return &s;
    return nullptr;
  }
};

}  // namespace qvl::media
