#include "media/media_info.h"

#include "foundation/timecode.h"

namespace qvl::media {

const char* toString(StreamType type) {
  switch (type) {
    case StreamType::video:
      return "video";
    case StreamType::audio:
      return "audio";
    case StreamType::data:
      return "data";
    case StreamType::subtitle:
      return "subtitle";
  }
  return "unknown";
}

const char* toString(ProbeStatus status) {
  switch (status) {
    case ProbeStatus::ok:
      return "ok";
    case ProbeStatus::file_not_found:
      return "file_not_found";
    case ProbeStatus::open_failed:
      return "open_failed";
    case ProbeStatus::no_stream_info:
      return "no_stream_info";
    case ProbeStatus::no_media_streams:
      return "no_media_streams";
  }
  return "?";
}

std::optional<Rational> MediaInfo::videoTimecode() const {
  const StreamInfo* video = firstVideo();
  if (video == nullptr) return std::nullopt;
  const std::string& text = video->timecode.empty() ? timecode : video->timecode;
  if (text.empty()) return std::nullopt;
  // A label counts whole frames at a nominal rate: an average measured over a file with frames
  // missing or doubled would misread every label.
  for (const Rational& rate : {video->timecodeRate, video->baseFrameRate})
    if (rate.num > 0 && rate.den > 0) return timecodeToSeconds(text, rate);
  return timecodeToSeconds(text, video->avgFrameRate);
}

}  // namespace qvl::media
