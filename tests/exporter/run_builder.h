#pragma once

// Recorder-run results made by hand for the export-building tests, and a describer that knows
// made-up files without touching the disk.

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "export_fixtures.h"
#include "exporter/media_cache.h"
#include "session/session_result.h"

namespace qvl::session::test {

using D = sync::PlacementDecision;

struct RunBuilder {
  SessionResult result;

  ClipRun& clip(const std::string& path, const std::string& label, std::optional<double> position,
                D decision = D::placed, double seconds = 30) {
    ClipRun& c = result.clips.emplace_back();
    c.path = path;
    c.label = label;
    c.duration = seconds;
    c.placement.durationSeconds = seconds;
    c.placement.decision = decision;
    c.placement.devicePosition = position;
    return c;
  }
  ClipRun& byClock(const std::string& path, const std::string& label, double position, double seconds = 30) {
    ClipRun& c = clip(path, label, position, D::placed, seconds);
    c.placement.byTime = true;
    return c;
  }
  ReferenceFile& reference(const std::string& path, std::optional<double> start, double seconds) {
    ReferenceFile& r = result.references.emplace_back();
    r.path = path;
    r.name = std::filesystem::path(path).filename().string();
    r.duration = seconds;
    r.start = start;
    return r;
  }
};

// Made-up files: a path under /cam/ is a 1920x1080 camera clip and one under /rec/ a stereo
// recording, each as long as told (30 s by default); /bad/ paths cannot be read. Counts every
// call per path, from any thread.
struct FakeFiles {
  std::map<std::filesystem::path, Rational> lengths;
  std::map<std::filesystem::path, std::pair<int, int>> sizes;
  mutable std::mutex mutex;
  mutable std::map<std::filesystem::path, int> calls;

  exporter::ExportMedia describe(const std::filesystem::path& file) const {
    {
      const std::lock_guard lock(mutex);
      ++calls[file];
    }
    const auto length = lengths.find(file);
    const Rational duration = length != lengths.end() ? length->second : Rational(30, 1);
    const std::string text = file.string();
    if (text.rfind("/bad/", 0) == 0) {
      exporter::ExportMedia m;
      m.path = file;
      m.name = file.filename().string();
      m.error = "No audio or video streams found";
      return m;
    }
    if (text.rfind("/rec/", 0) == 0) return exporter::test::recorder(text, duration);
    const auto size = sizes.find(file);
    const auto [width, height] = size != sizes.end() ? size->second : std::pair{1920, 1080};
    return exporter::test::media(text, duration, width, height, 2);
  }
  MediaDescriber describer() const {
    return [this](const std::filesystem::path& file, const audio::MeasuredChannels*) { return describe(file); };
  }
  DescribeOptions options() const { return {describer(), 0}; }
};

}  // namespace qvl::session::test
