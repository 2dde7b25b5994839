/*
 * Uses the clips that sound has placed to learn how far a camera's clock stands from the device
 * timeline, then places that camera's doubtful clips by the same offset. Each camera is handled
 * alone, and the clock source with the most agreeing clips is chosen for all its clips. Sound
 * placements must therefore be final before placeByCameraClock runs; it reads them but does not
 * change them.
 */
#include "session/camera_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/utf8_path.h"
#include "media/probe/media_probe.h"

namespace qvl::session {
namespace {

constexpr double kDay = 86400.0;
constexpr double kHalfDay = 43200.0;
constexpr size_t kMinSamples = 5;
constexpr double kAgreeSeconds = 2.0;
// A camera records one clip at a time: a clock place may overlap a sound-placed clip of the
// camera by this much, as clips in recording order may.
constexpr double kOverlapToleranceSeconds = 1.0;

struct Source {
  const char* name;
  std::optional<double> CameraClock::*value;
};

// Order matters on a tie: a later source replaces an earlier one only with more agreeing clips.
constexpr Source kSources[] = {
    {"timecode", &CameraClock::timecode},
    {"file time", &CameraClock::fileTime},
    {"file time (end)", &CameraClock::fileTimeMinusDuration},
};

// Returns a value from the list, not an average: of four sorted values it takes the third. The
// list must not be empty.
double upperMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Reads hours, minutes and seconds after the 'T' and ignores what follows: 'T10:30:15' gives
// 37815. Second 60 is accepted, as in a leap second.
std::optional<double> timeOfDay(const std::string& creationTime) {
  const size_t t = creationTime.find('T');
  if (t == std::string::npos || creationTime.size() - t - 1 < 8) return std::nullopt;
  int hours = 0, minutes = 0, seconds = 0;
  if (std::sscanf(creationTime.c_str() + t + 1, "%2d:%2d:%2d", &hours, &minutes, &seconds) != 3) return std::nullopt;
  if (hours < 0 || hours >= 24 || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 61) return std::nullopt;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// Clips placed by time are excluded, so the clock is neither calibrated on nor blocked by its own
// results.
bool soundPlaced(const sync::ClipPlacement& p) {
  return p.devicePosition && !p.byTime && p.decision == sync::PlacementDecision::placed;
}

bool clockMayPlace(const sync::ClipPlacement& p) {
  return !p.devicePosition || p.decision == sync::PlacementDecision::orderConflict ||
         p.decision == sync::PlacementDecision::needsReview || p.decision == sync::PlacementDecision::notFound;
}

// The sound-placed clip of the camera that a clip at `position` would overlap by more than the
// tolerance, if any.
const ClipRun* overlappedBySound(const std::vector<ClipRun*>& camera, double position, double duration) {
  for (const ClipRun* other : camera) {
    if (!soundPlaced(other->placement)) continue;
    const double start = *other->placement.devicePosition;
    // A clip at 100 s lasting 10 s against one at 108 s lasting 20 s gives 110 - 108 = 2 s, beyond
    // the tolerance; clips that lie apart give a negative value.
    const double overlap = std::min(position + duration, start + other->duration) - std::max(position, start);
    if (overlap > kOverlapToleranceSeconds) return other;
  }
  return nullptr;
}

}  // namespace

std::optional<double> timecodeOf(const media::MediaInfo& info) {
  const std::optional<Rational> seconds = info.videoTimecode();
  if (!seconds || seconds->num == 0) return std::nullopt;
  return seconds->toDouble();
}

double wrapDay(double seconds) {
  // fmod keeps the sign and stays within one day, so a single shift is enough: 80000 becomes
  // -6400, and -43200 becomes 43200.
  double r = std::fmod(seconds, kDay);
  if (r <= -kHalfDay) r += kDay;
  if (r > kHalfDay) r -= kDay;
  return r;
}

CameraClock readCameraClock(const std::filesystem::path& path, double durationSeconds) {
  CameraClock clock;
  const media::MediaInfo info = media::MediaProbe::probe(path);
  if (info.status != media::ProbeStatus::ok) return clock;
  clock.timecode = timecodeOf(info);
  if (!info.creationTime.empty()) {
    clock.fileTime = timeOfDay(info.creationTime);
    if (clock.fileTime) clock.fileTimeMinusDuration = *clock.fileTime - durationSeconds;
  }
  return clock;
}

int placeByCameraClock(SessionResult& result, const std::map<std::filesystem::path, CameraClock>& clocks) {
  std::map<std::string, std::vector<ClipRun*>> cameras;  // byte-wise label order
  for (ClipRun& clip : result.clips) cameras[clip.label].push_back(&clip);

  int placed = 0;
  for (auto& [label, clips] : cameras) {
    const Source* chosen = nullptr;
    size_t bestCount = 0;
    double offset = 0;
    for (const Source& source : kSources) {
      std::vector<double> samples;
      for (const ClipRun* clip : clips) {
        const auto clock = clocks.find(clip->path);
        if (!soundPlaced(clip->placement) || clock == clocks.end() || !(clock->second.*source.value)) continue;
        // Clock time less device position: 37815 at position 615 gives 37200. A steady clock gives
        // nearly the same value for all clips.
        samples.push_back(wrapDay(*(clock->second.*source.value) - *clip->placement.devicePosition));
      }
      if (samples.size() < kMinSamples) continue;
      const double m = upperMedian(samples);
      std::vector<double> agreeing;
      for (double x : samples) {
        // Wrapping the difference lets 43199 and -43199 agree, as they are 2 s apart across the
        // half-day edge.
        if (std::abs(wrapDay(x - m)) <= kAgreeSeconds) agreeing.push_back(x);
      }
      // At least 70 percent must agree, tested in whole numbers: of 5 samples 4 pass (40 >= 35)
      // and 3 do not.
      if (10 * agreeing.size() >= 7 * samples.size() && agreeing.size() > bestCount) {
        chosen = &source;
        bestCount = agreeing.size();
        offset = upperMedian(agreeing);
      }
    }
    if (chosen == nullptr) continue;
    for (ClipRun* clip : clips) {
      const auto clock = clocks.find(clip->path);
      if (!clockMayPlace(clip->placement) || clock == clocks.end() || !(clock->second.*chosen->value)) continue;
      sync::ClipPlacement& p = clip->placement;
      // With offset 37200, a clock time of 37900 gives position 700.
      const double position = wrapDay(*(clock->second.*chosen->value) - offset);
      if (const ClipRun* other = overlappedBySound(clips, position, clip->duration)) {
        const std::string text = fmt::format(
            "not placed by the camera clock: its clock time ({}) falls on {}, which sound placed on the same camera",
            chosen->name, u8str(other->path.filename()));
        // The refused clip keeps its earlier decision and position; the reason goes before any
        // note it had.
        p.note = p.note.empty() ? text : text + "; " + p.note;
        continue;
      }
      p.devicePosition = position;
      p.decision = sync::PlacementDecision::placed;
      p.byTime = true;
      p.precision = sync::OffsetPrecision::none;
      p.durationSeconds = clip->duration;
      p.alternativePosition.reset();
      p.note = fmt::format("placed by the camera clock ({}, calibrated on {} clips placed by sound)", chosen->name,
                           bestCount);
      ++placed;
    }
  }
  return placed;
}

}  // namespace qvl::session
