#pragma once

// Small export sessions for the writer tests and the benchmarks, and an XML check by xmllint.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "exporter/export_session.h"

namespace qvl::exporter::test {

// A readable file: video at 1/25 s when width > 0, audio when channels > 0.
inline ExportMedia media(const std::string& path, Rational duration, int width, int height, int channels,
                         Rational start = Rational(0, 1)) {
  ExportMedia m;
  m.path = path;
  m.name = std::filesystem::path(path).filename().string();
  m.ok = true;
  m.hasVideo = width > 0;
  m.hasAudio = channels > 0;
  if (m.hasVideo) {
    m.frameDuration = Rational(1, 25);
    m.width = width;
    m.height = height;
  }
  if (m.hasAudio) {
    m.sampleRate = 48000;
    m.channels = channels;
    m.audioStreams = 1;
  }
  m.duration = duration;
  m.start = start;
  return m;
}

inline ExportMedia camera(const std::string& path, Rational duration, Rational start = Rational(0, 1)) {
  return media(path, duration, 1920, 1080, 2, start);
}

inline ExportMedia recorder(const std::string& path, Rational duration, int channels = 2) {
  return media(path, duration, 0, 0, channels);
}

inline ExportClip clip(ExportMedia m, double position) {
  ExportClip c;
  c.media = std::move(m);
  c.position = position;
  return c;
}

// Lines of text, each indented by its count of blanks and ended by a line feed.
inline std::string lines(std::initializer_list<std::pair<int, const char*>> list) {
  std::string out;
  for (const auto& [indent, text] : list) out += std::string(static_cast<size_t>(indent), ' ') + text + "\n";
  return out;
}

// An FCPXML time ("3/25s", "30s") in seconds; nothing for another form.
inline std::optional<double> fcpxmlSeconds(const std::string& text) {
  char* end = nullptr;
  const double num = std::strtod(text.c_str(), &end);
  if (*end == 's') return num;
  if (*end != '/') return std::nullopt;
  const double den = std::strtod(end + 1, &end);
  if (*end != 's' || den == 0) return std::nullopt;
  return num / den;
}

struct XmlCheck {
  bool ran = false;  // xmllint found
  bool ok = false;
  std::string output;
};

// xmllint --noout on the document, with --dtdvalid when a DTD is given.
inline XmlCheck xmllint(const std::string& xml, const std::filesystem::path& dtd = {}) {
  XmlCheck check;
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return check;
  check.ran = true;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qvl_export_" + std::to_string(::getpid()) + ".xml");
  std::ofstream(file, std::ios::binary) << xml;
  std::string command = "xmllint --noout ";
  if (!dtd.empty()) command += "--dtdvalid '" + dtd.string() + "' ";
  command += "'" + file.string() + "' 2>&1";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) check.output.append(buffer, n);
    check.ok = ::pclose(pipe) == 0;
  }
  std::filesystem::remove(file);
  return check;
}

}  // namespace qvl::exporter::test
