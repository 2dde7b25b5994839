#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvl::sync {

// One offset measurement of a pair. Times and offsets in seconds on A's time line.
struct TimingPoint {
  double timeA = 0;          // centre of the measured window on A
  double offsetSeconds = 0;  // offset of the other file against A there
  double weight = 1.0;       // weight in the least-squares fits
  double r = 0;              // correlation of the window measured there
};

// A stretch over which the offset follows one straight line.
struct TimingSection {
  double fromA = 0;         // time of the section's first measurement
  double toA = 0;           // time of its last measurement
  double offsetAtFrom = 0;  // offset at fromA
  double driftPpm = 0;      // signed slope in parts per million; 0 when constant
  int32_t points = 0;       // measurements of the section
};

enum class TimingKind : int32_t { unknown = 0, constant = 1, drift = 2, piecewise = 3, irregular = 4 };

const char* toString(TimingKind kind);  // "?" out of range

// How the offset of one pair behaves over the recording.
struct TimingModel {
  TimingKind kind = TimingKind::unknown;
  std::vector<TimingSection> sections;  // in time order; several only when piecewise
  double explained = 0;                 // share of the measurements the model explains
  double rmsResidualMs = 0;             // spread of the explained measurements
  int32_t points = 0;                   // measurements given to the fit
  std::string explanation;              // one English sentence

  // The predicted offset at a time of A; outside every section the nearest section's
  // line is carried on. 0 without sections.
  double offsetAt(double timeA) const;

  // The time of A at which the other recording starts, its own time 0: where the offset equals
  // the time itself on the line of the section in force at `nearA`. 0 without sections.
  double startOfOther(double nearA) const;
};

struct TimingFitOptions {
  double toleranceMs = 0.5;  // largest residual of an explained measurement
  double minExplained = 0.85;
  int32_t minSectionPoints = 3;
  int32_t maxSections = 4;
  double minDriftPpm = 1.0;
  int32_t minModelPoints = 8;  // for drift or piecewise
  double minDriftSpanSeconds = 60.0;
  double minDriftChangeFactor = 3.0;  // drift over the stretch, in tolerances
  double maxDriftPpm = 300.0;
};

// Fits the measurements, given in any order, to a constant, drifting, sectioned or
// irregular model. Never fails: too few or scattered points give unknown or irregular.
TimingModel fitTimingModel(std::vector<TimingPoint> points, const TimingFitOptions& options);

}  // namespace qvl::sync
