/*
 * Finds the shift between the timelines of two runs, in three independent ways: from clips both
 * runs placed by sound, from camera clocks calibrated against each run, or from the runs' own
 * timeline origins. All three results have the same sign: added to a position in b, they give the
 * position in a. The first two take a median, drop the values far from it and return the middle of
 * the rest, so a few misplaced clips or cameras do not decide the result.
 */
#include "exporter/run_alignment.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exporter/placed_clip.h"

namespace qvl::session {
namespace {

constexpr double kSoundAgreeSeconds = 0.1;
constexpr double kClockAgreeSeconds = 2.0;
constexpr size_t kMinCalibrationClips = 3;
constexpr size_t kCalibrationSamples = 15;  // clips between two clock reads grow with the camera

using ClockMember = std::optional<double> CameraClock::*;
// Tried in this order; the first clock that calibrates on both runs is used for a camera.
constexpr ClockMember kClockMembers[] = {&CameraClock::timecode, &CameraClock::fileTime,
                                         &CameraClock::fileTimeMinusDuration};

// The camera's clock less its device position, when at least 70 % of the sampled clips agree.
std::optional<double> calibrate(const SessionResult& run, const std::string& label, ClockMember member,
                                const CameraClockReader& clock) {
  std::vector<const ClipRun*> clips;
  for (const ClipRun& clip : run.clips)
    if (clip.label == label && placedBySound(clip)) clips.push_back(&clip);
  if (clips.size() < kMinCalibrationClips) return std::nullopt;
  // Spreads the clock reads over the whole run. Up to 29 clips are all read; 47 clips give a step
  // of 3 and 16 reads.
  const size_t step = std::max<size_t>(1, clips.size() / kCalibrationSamples);
  std::vector<double> values;
  for (size_t i = 0; i < clips.size(); i += step) {
    const CameraClock read = clock(clips[i]->path, clips[i]->duration);
    // Clips without this clock are left out and do not count as disagreeing.
    if (read.*member) values.push_back(wrapDay(*(read.*member) - *clips[i]->placement.devicePosition));
  }
  if (values.size() < kMinCalibrationClips) return std::nullopt;
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const auto agreeing = std::count_if(values.begin(), values.end(),
                                      [&](double x) { return std::abs(wrapDay(x - median)) <= kClockAgreeSeconds; });
  // The 70 % test in whole numbers: 7 of 10 pass, but 2 of 3 fail because 20 is less than 21.
  if (10 * static_cast<size_t>(agreeing) < 7 * values.size()) return std::nullopt;
  return median;
}

}  // namespace

std::optional<double> recorderOffset(const SessionResult& a, const SessionResult& b, int* agree, int* shared) {
  std::map<std::filesystem::path, double> positions;
  for (const ClipRun& clip : a.clips)
    if (placedBySound(clip)) positions[clip.path] = *clip.placement.devicePosition;
  std::vector<double> differences;
  for (const ClipRun& clip : b.clips) {
    if (!placedBySound(clip)) continue;
    // A clip at 12 s in a and 5 s in b contributes 7.
    if (const auto found = positions.find(clip.path); found != positions.end())
      differences.push_back(found->second - *clip.placement.devicePosition);
  }
  if (shared) *shared = static_cast<int>(differences.size());
  if (agree) *agree = 0;
  // One shared clip can't confirm itself, so at least two are needed, both here and after the
  // outliers are dropped.
  if (differences.size() < 2) return std::nullopt;
  std::sort(differences.begin(), differences.end());
  const double median = differences[differences.size() / 2];
  std::vector<double> kept;
  for (double d : differences)
    if (std::abs(d - median) <= kSoundAgreeSeconds) kept.push_back(d);
  if (agree) *agree = static_cast<int>(kept.size());
  if (kept.size() < 2) return std::nullopt;
  // The kept values are still sorted, so this is their median.
  return kept[kept.size() / 2];
}

std::optional<double> recorderCameraOffset(const SessionResult& a, const SessionResult& b,
                                           const CameraClockReader& clock, int* agree) {
  std::set<std::string> labels;
  for (const ClipRun& clip : a.clips) labels.insert(clip.label);
  std::vector<double> contributions;
  for (const std::string& label : labels) {
    for (ClockMember member : kClockMembers) {
      const std::optional<double> onA = calibrate(a, label, member, clock);
      // Without a calibration on a, the clocks for b are not read.
      const std::optional<double> onB = onA ? calibrate(b, label, member, clock) : std::nullopt;
      if (onA && onB) {
        // Both values are clock minus position for the same camera, so the clock cancels out and
        // the shift remains.
        contributions.push_back(wrapDay(*onB - *onA));
        break;
      }
    }
  }
  if (agree) *agree = static_cast<int>(contributions.size());
  if (contributions.empty()) return std::nullopt;
  std::sort(contributions.begin(), contributions.end());
  const double middle = contributions[contributions.size() / 2];
  std::vector<double> kept;
  for (double c : contributions)
    if (std::abs(c - middle) <= kClockAgreeSeconds) kept.push_back(c);
  // More than half must agree: a single camera is enough, but two that differ give no result.
  if (2 * kept.size() <= contributions.size()) return std::nullopt;
  if (agree) *agree = static_cast<int>(kept.size());
  return kept[kept.size() / 2];
}

std::optional<double> recorderClockOffset(const SessionResult& a, const SessionResult& b) {
  // Both runs need an origin; one alone says nothing about the shift.
  if (!a.timelineOrigin || !b.timelineOrigin) return std::nullopt;
  return *b.timelineOrigin - *a.timelineOrigin;
}

}  // namespace qvl::session
