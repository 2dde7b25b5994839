// The text and JSON renderings of a probe result.
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "foundation/json_escape.h"
#include "foundation/utf8_path.h"
#include "media/probe/media_probe.h"

namespace qvl::media {
namespace {

// Every control byte but the line feed as \u00XX: tools that compare report bytes rely on it.
std::string quoted(const std::string& text) { return "\"" + jsonEscape(text, TabAndReturn::hex) + "\""; }

std::string optionalNumber(const std::optional<int64_t>& value) { return value ? std::to_string(*value) : "null"; }

}  // namespace

std::string MediaProbe::report(const MediaInfo& info) {
  std::ostringstream out;
  out << "File:      " << u8str(info.path) << "\n";
  out << "Status:    " << toString(info.status);
  if (!info.error.empty()) out << " \u2014 " << info.error;
  out << "\n";
  if (info.status != ProbeStatus::ok) return out.str();
  out << "Container: " << info.container << "\n";
  out << "Size:      " << info.fileSize << " bytes\n";
  if (info.durationUs) out << fmt::format("Duration:  {:.6f} s\n", static_cast<double>(*info.durationUs) / 1e6);
  if (info.startTimeUs) out << fmt::format("Start:     {:.6f} s\n", static_cast<double>(*info.startTimeUs) / 1e6);
  if (!info.creationTime.empty()) out << "Created:   " << info.creationTime << "\n";
  if (!info.timecode.empty()) out << "Timecode:  " << info.timecode << "\n";
  for (const StreamInfo& s : info.streams) {
    out << fmt::format("  #{} {} [{}] tb={}", s.index, toString(s.type), s.codec, s.timeBase.toString());
    if (s.startPts) out << " start_pts=" << *s.startPts;
    if (s.durationTs) out << " dur_ts=" << *s.durationTs;
    if (s.type == StreamType::video)
      out << fmt::format(" {}x{} avg_fps={} ({:.3f}){}", s.width, s.height, s.avgFrameRate.toString(),
                         s.avgFrameRate.toDouble(), s.vfr ? " VFR?" : " CFR");
    if (s.type == StreamType::audio)
      out << fmt::format(" {} Hz, {} ch ({})", s.sampleRate, s.channels, s.channelLayout);
    if (!s.timecode.empty()) out << " tc=" << s.timecode;
    if (s.timecodeRate.num > 0) out << " tc_fps=" << s.timecodeRate.toString();
    out << "\n";
  }
  return out.str();
}

std::string MediaProbe::reportJson(const MediaInfo& info) {
  std::ostringstream out;
  out << "{\"path\":" << quoted(u8str(info.path)) << ",\"status\":\"" << toString(info.status) << "\""
      << ",\"error\":" << quoted(info.error) << ",\"container\":" << quoted(info.container)
      << ",\"fileSize\":" << info.fileSize << ",\"durationUs\":" << optionalNumber(info.durationUs)
      << ",\"startTimeUs\":" << optionalNumber(info.startTimeUs) << ",\"creationTime\":" << quoted(info.creationTime)
      << ",\"timecode\":" << quoted(info.timecode) << ",\"streams\":[";
  for (size_t i = 0; i < info.streams.size(); ++i) {
    const StreamInfo& s = info.streams[i];
    if (i > 0) out << ",";
    out << "{\"index\":" << s.index << ",\"type\":\"" << toString(s.type) << "\",\"codec\":" << quoted(s.codec)
        << ",\"timeBase\":\"" << s.timeBase.toString() << "\"";
    if (s.type == StreamType::video)
      out << ",\"width\":" << s.width << ",\"height\":" << s.height << ",\"avgFrameRate\":\""
          << s.avgFrameRate.toString() << "\",\"vfr\":" << (s.vfr ? "true" : "false");
    if (s.type == StreamType::audio) out << ",\"sampleRate\":" << s.sampleRate << ",\"channels\":" << s.channels;
    if (s.timecodeRate.num > 0) out << ",\"timecodeRate\":\"" << s.timecodeRate.toString() << "\"";
    out << "}";
  }
  out << "]}";
  return out.str();
}

}  // namespace qvl::media
