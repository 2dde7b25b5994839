#include "exporter/timeline_reader.h"

#include <cmath>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "exporter/decimal_prefix.h"
#include "exporter/timeline_dialects.h"
#include "foundation/open_file.h"
#include "foundation/utf8_path.h"

namespace qvl::session {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A path the system could be asked about: absolute, and not cut short by a decoded NUL.
bool mediaFileExists(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos || !path.is_absolute()) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

void readDocument(const pugi::xml_document& doc, ImportedTimeline& timeline) {
  if (const pugi::xml_node root = doc.child("fcpxml")) {
    timeline.format = "fcpxml";
    readFcpxml(doc, root, timeline);
  } else if (const pugi::xml_node root = doc.child("xmeml")) {
    timeline.format = "xmeml";
    readXmeml(doc, root, timeline);
  } else {
    timeline.error = "unsupported XML: expected an FCPXML or an xmeml (Premiere / Final Cut 7) file";
    return;
  }

  if (timeline.clips.size() > kMaxTimelineClips) {
    timeline.clips = {};
    timeline.warnings.clear();
    timeline.error = fmt::format("the timeline has more than {} clips", kMaxTimelineClips);
    return;
  }
  if (timeline.error.empty() && timeline.clips.empty()) timeline.error = "the file contains no clips with media files";
  int missing = 0;
  for (ImportedClip& clip : timeline.clips) {
    clip.exists = mediaFileExists(clip.path);
    if (!clip.exists) ++missing;
  }
  if (missing > 0) timeline.warnings.push_back(fmt::format("{} media file(s) not found on this computer", missing));
}

ImportedTimeline cannotRead(const std::string& source, std::string_view why) {
  ImportedTimeline timeline;
  timeline.error = fmt::format("{}: cannot read XML ({})", source, why);
  return timeline;
}

ImportedTimeline tooLarge(const std::string& source) {
  return cannotRead(source, fmt::format("larger than {} MB", kMaxTimelineBytes >> 20));
}

}  // namespace

ImportedTimeline importTimelineXml(const std::filesystem::path& file) {
  std::error_code ec;
  const bool bundle = std::filesystem::is_directory(file, ec) && !ec;
  const std::filesystem::path opened = bundle ? file / "Info.fcpxml" : file;

  // Only a regular file is read: a pipe named like a timeline would stall the caller.
  const OpenFile::Result xml = OpenFile::open(opened);
  if (!xml.file) return cannotRead(u8str(opened), xml.error);
  if (xml.file->size() > kMaxTimelineBytes) return tooLarge(u8str(opened));
  std::vector<char> bytes(xml.file->size());
  if (xml.file->readAt(0, bytes.data(), bytes.size()) != bytes.size())
    return cannotRead(u8str(opened), "the file could not be read whole");

  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer_inplace(bytes.data(), bytes.size());
  if (!parsed) return cannotRead(u8str(opened), parsed.description());
  ImportedTimeline timeline;
  readDocument(doc, timeline);
  return timeline;
}

ImportedTimeline readTimelineXml(std::string_view xml, const std::string& source) {
  if (xml.size() > kMaxTimelineBytes) return tooLarge(source);
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) return cannotRead(source, parsed.description());
  ImportedTimeline timeline;
  readDocument(doc, timeline);
  return timeline;
}

bool parseFcpTime(const std::string& text, double& seconds) {
  if (text.empty() || text.back() != 's') return false;
  const std::string_view rest(text.data(), text.size() - 1);
  const size_t slash = rest.find('/');
  const DecimalPrefix numerator = readDecimalPrefix(rest.substr(0, slash));
  if (numerator.kind != DecimalPrefix::Kind::finite) return false;
  double value = numerator.value;
  if (slash != std::string_view::npos) {
    const DecimalPrefix denominator = readDecimalPrefix(rest.substr(slash + 1));
    if (denominator.kind != DecimalPrefix::Kind::finite || denominator.value == 0) return false;
    value /= denominator.value;
    if (!std::isfinite(value)) return false;
  }
  seconds = value;
  return true;
}

std::filesystem::path pathFromFileUrl(const std::string& url) {
  std::string_view rest(url);
  if (rest.starts_with("file://localhost"))
    rest.remove_prefix(16);
  else if (rest.starts_with("file://"))
    rest.remove_prefix(7);
  else
    return u8path(url);

  std::string decoded;
  decoded.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
      i += 2;
    } else {
      decoded.push_back(rest[i]);
    }
  }
  // "/D:/Media" is a Windows drive path written as a URL path.
  if (decoded.size() >= 3 && decoded[0] == '/' && isAsciiLetter(decoded[1]) && decoded[2] == ':') decoded.erase(0, 1);
  return u8path(decoded);
}

double rateOf(const pugi::xml_node& rate, double fallback) {
  if (!rate) return fallback;
  const DecimalPrefix timebase = readDecimalPrefix(rate.child("timebase").text().get());
  if (timebase.kind != DecimalPrefix::Kind::finite || timebase.value <= 0) return fallback;
  const std::string_view ntsc = rate.child("ntsc").text().get();
  const double fps = ntsc == "TRUE" || ntsc == "true" ? timebase.value * 1000.0 / 1001.0 : timebase.value;
  return std::isfinite(fps) ? fps : fallback;
}

}  // namespace qvl::session
