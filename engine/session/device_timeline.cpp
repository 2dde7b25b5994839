/*
 * Gives recorder files a start in seconds on the device clock. A usable time reference in the
 * file's metadata wins; otherwise the date and time in the file name are parsed. Later parts of a
 * split recording get no time from the name: the first pass collects them by base name, and a
 * second pass adds up the durations of the parts before them. The track tag reader is separate and
 * takes no part in placement.
 */
#include "session/device_timeline.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <utility>

#include "foundation/utf8_path.h"
#include "media/wave/bwf_reader.h"

namespace qvl::sync {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// Eight date digits, one separator, six time digits.
constexpr size_t kStampLength = 15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '_' || c == '-'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool allDigits(const std::string& text, size_t from = 0) {
  return from < text.size() && std::all_of(text.begin() + static_cast<ptrdiff_t>(from), text.end(), isDigit);
}

std::string lowered(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

bool isTrackTag(const std::string& text) {
  const std::string t = lowered(text);
  if (t == "lr" || t == "ms") return true;
  if (t.size() == 3 && t[0] == 's' && isDigit(t[1]) && isDigit(t[2])) return true;
  if (t.size() > 2 && t.compare(0, 2, "tr") == 0) {
    const std::string rest = t.substr(2);
    return rest == "lr" || rest == "ms" || allDigits(rest);
  }
  return false;
}

int number(const std::string& text, size_t from, size_t length) {
  int value = 0;
  for (size_t i = from; i < from + length; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

bool inDateRange(int year, int month, int day) {
  return year >= 1970 && year <= 2200 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A bext origination date "yyyy-mm-dd" as seconds; 0 when it cannot be read.
double bextDateSeconds(const media::BwfMetadata& metadata) {
  // Returning 0 lets the caller still use the time reference, which then counts from midnight with
  // no date added. The separators are not looked at, only the field positions.
  if (!metadata.bext || metadata.bext->originationDate.size() < 10) return 0;
  const std::string& date = metadata.bext->originationDate;
  // Each field as the standard string-to-int conversion reads it: blanks and a sign allowed.
  const auto field = [&](size_t from, size_t length) -> std::optional<long> {
    const std::string text = date.substr(from, length);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return std::nullopt;
    return value;
  };
  const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
  if (!year || !month || !day) return 0;
  const auto seconds = dateSeconds(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day));
  return seconds.value_or(0.0);
}

}  // namespace

std::string recorderTrackSeries(const std::string& stem) {
  const size_t last = stem.find_last_of("_-");
  if (last == std::string::npos || last == 0) return {};
  const std::string tail = stem.substr(last + 1);
  // A trailing number counts only behind a "tr" tag with digits: "ZOOM0001_Tr2_0003" gives
  // "Tr2_0003", while "ZOOM0001_LR_0003" gives nothing.
  if (allDigits(tail)) {
    const size_t before = stem.find_last_of("_-", last - 1);
    if (before == std::string::npos || before == 0) return {};
    const std::string middle = lowered(stem.substr(before + 1, last - before - 1));
    if (middle.size() > 2 && middle.compare(0, 2, "tr") == 0 && allDigits(middle, 2)) return stem.substr(before + 1);
    return {};
  }
  return isTrackTag(tail) ? tail : std::string();
}

std::optional<double> dateSeconds(int year, int month, int day) {
  if (!inDateRange(year, month, day)) return std::nullopt;
  // The year is counted from March, which puts the leap day at its end; January and February
  // belong to the year before.
  const int y = month <= 2 ? year - 1 : year;
  const int shiftedMonth = month <= 2 ? month + 9 : month - 3;
  const int era = y / 400;  // y is at least 1969, so division and floor agree
  const int yoe = y - 400 * era;
  const int doy = (153 * shiftedMonth + 2) / 5 + day - 1;
  const int doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  // 146097 days make a 400-year cycle, and 719468 shifts day zero to 1970-01-01. For that date y =
  // 1969, era = 4, yoe = 369, doy = 306 and doe = 135080, and 584388 + 135080 - 719468 = 0.
  return (146097.0 * era + doe - 719468.0) * kSecondsPerDay;
}

std::optional<NameTimestamp> parseNameTimestamp(const std::string& name) {
  for (size_t i = 0; i + kStampLength <= name.size(); ++i) {
    bool window = isSeparator(name[i + 8]);
    for (size_t k = 0; window && k < kStampLength; ++k) window = k == 8 || isDigit(name[i + k]);
    if (!window) continue;
    if (i > 0 && isDigit(name[i - 1])) continue;
    const size_t after = i + kStampLength;
    if (after < name.size() && isDigit(name[after])) continue;
    const int year = number(name, i, 4), month = number(name, i + 4, 2), day = number(name, i + 6, 2);
    const int hour = number(name, i + 9, 2), minute = number(name, i + 11, 2), second = number(name, i + 13, 2);
    // An impossible date or time only rejects this window; the search goes on further along the
    // name.
    if (!inDateRange(year, month, day) || hour >= 24 || minute >= 60 || second >= 60) continue;

    NameTimestamp stamp;
    stamp.seconds = *dateSeconds(year, month, day) + hour * 3600.0 + minute * 60.0 + second;
    stamp.base = name;
    if (after + 1 < name.size() && name[after] == '-' && isDigit(name[after + 1])) {
      size_t end = after + 1;
      long long part = 0;
      while (end < name.size() && isDigit(name[end])) {
        // Stops growing once past INT_MAX, so no digit run can overflow `part`, while `end` still
        // moves past all the digits.
        if (part <= INT_MAX) part = part * 10 + (name[end] - '0');
        ++end;
      }
      // A number too large for a part counts as none: the name stays whole.
      if (part <= INT_MAX) {
        stamp.part = static_cast<int>(part);
        // Text after the number stays in the base: "20240501_101500-0002_Tr1" has part 2 and base
        // "20240501_101500_Tr1", so each track forms its own split chain.
        stamp.base = name.substr(0, after) + name.substr(end);
      }
    }
    return stamp;
  }
  return std::nullopt;
}

std::vector<TimelinePlacement> placeOnDeviceTimeline(const std::vector<std::filesystem::path>& files,
                                                     const std::vector<double>& durations) {
  std::vector<TimelinePlacement> placements(files.size());
  std::map<std::string, std::vector<std::pair<int, size_t>>> splits;
  for (size_t i = 0; i < files.size(); ++i) {
    TimelinePlacement& placement = placements[i];
    placement.path = files[i];
    const media::BwfMetadata metadata = media::BwfReader::read(files[i]);
    if (metadata.isWave && metadata.timeReference && metadata.timeReferenceValid && metadata.sampleRate > 0) {
      // 172,800,000 samples at 48,000 Hz add 3600 s to the date.
      placement.start = bextDateSeconds(metadata) +
                        static_cast<double>(*metadata.timeReference) / static_cast<double>(metadata.sampleRate);
      placement.timeSource = metadata.timeReferenceSource;
      continue;
    }
    const auto stamp = parseNameTimestamp(u8str(files[i].stem()));
    if (!stamp) continue;
    if (stamp->part > 0) splits[stamp->base].emplace_back(stamp->part, i);
    // The stamp is taken as the start of the whole recording, so part 2 and later wait for the
    // second pass.
    if (stamp->part <= 1) {
      placement.start = stamp->seconds;
      placement.timeSource = "filename";
    }
  }
  for (auto& [base, parts] : splits) {
    std::sort(parts.begin(), parts.end());
    // Ascending order means a start is set before the next part needs it: part 1 at 1000 s lasting
    // 600 s puts part 2 at 1600 s.
    for (size_t k = 1; k < parts.size(); ++k) {
      const auto [previousPart, previousFile] = parts[k - 1];
      const auto [part, file] = parts[k];
      const std::optional<double>& previousStart = placements[previousFile].start;
      // A gap in the numbers, a missing start or a missing or non-positive duration leaves this
      // part without a start, and with it the parts chained after it.
      if (part == previousPart + 1 && previousStart && previousFile < durations.size() && durations[previousFile] > 0) {
        placements[file].start = *previousStart + durations[previousFile];
        placements[file].timeSource = "split";
      }
    }
  }
  return placements;
}

}  // namespace qvl::sync
