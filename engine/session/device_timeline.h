#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvl::sync {

// Where one recorder file starts on its recorder's clock.
struct TimelinePlacement {
  std::filesystem::path path;
  std::optional<double> start;  // seconds on the device clock; absent when nothing gave a time
  std::string timeSource;       // "bext", "iXML", "filename", "split"; empty without a start
};

// A date-and-time stamp found in a file name.
struct NameTimestamp {
  double seconds = 0;  // on the device clock
  std::string base;    // the name without its split number
  int part = 0;        // the split number; 0 when there is none
};

// The track tag a multi-track recorder writes at the end of a stem ("Tr1", "LR", "S01",
// "Tr2_0003"), exactly as written; empty when there is none.
std::string recorderTrackSeries(const std::string& stem);

// Seconds from 1970-01-01 to the date at midnight, proleptic Gregorian; none out of 1970 ... 2200.
// The day is not checked against the month's length.
std::optional<double> dateSeconds(int year, int month, int day);

// The first valid "YYYYMMDD_HHMMSS" (or '-') stamp that no digit touches, with the hyphenated
// split number after it.
std::optional<NameTimestamp> parseNameTimestamp(const std::string& name);

// One placement per file, in file order: broadcast-wave time reference first, then the name's
// stamp, then split parts chained after the part before them. `durations` may be shorter.
std::vector<TimelinePlacement> placeOnDeviceTimeline(const std::vector<std::filesystem::path>& files,
                                                     const std::vector<double>& durations);

}  // namespace qvl::sync
