#include "appcore/position_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

#include "appcore/text_edit.h"

namespace qvl::appcore {
namespace {

double clampedPosition(double seconds) {
  if (std::isnan(seconds)) return 0.0;
  return std::fmax(-kMaxPositionSeconds, std::fmin(kMaxPositionSeconds, seconds));
}

// "m:ss.mmm" below an hour, "h:mm:ss.mmm" from an hour on; `ms` is never negative.
std::string timeText(long long ms) {
  char buffer[64];
  const long long millis = ms % 1000, totalSeconds = ms / 1000;
  if (ms < 3600000) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld.%03lld", totalSeconds / 60, totalSeconds % 60, millis);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld.%03lld", totalSeconds / 3600, (totalSeconds / 60) % 60,
                  totalSeconds % 60, millis);
  }
  return buffer;
}

// Halves away from zero; the argument is finite and within the clamp, so the result fits.
long long roundedMillis(double seconds) { return std::llround(seconds * 1000.0); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One part of a typed position: optional leading blanks and "+", then a decimal number with an
// optional fraction and exponent ("1e3"), read to its end whatever the process locale. No
// "inf" or "nan", no hexadecimal: no one types those for a time, and they would read as one.
bool readPart(const std::string& part, double& value) {
  size_t i = 0;
  while (i < part.size() && isBlank(part[i])) ++i;
  if (i < part.size() && part[i] == '+') ++i;
  if (i == part.size() || !(std::isdigit(static_cast<unsigned char>(part[i])) || part[i] == '.')) return false;
  const char* end = part.data() + part.size();
  const auto [stop, error] = std::from_chars(part.data() + i, end, value, std::chars_format::general);
  return error == std::errc() && stop == end && std::isfinite(value);
}

}  // namespace

std::string positionText(double seconds, const Settings& settings) {
  const double x = clampedPosition(seconds);
  const double a = std::fabs(x);
  const std::string sign = x < 0 ? kMinus : "";
  const std::string& format = settings.values.positionFormat;
  if (format == "seconds") {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%+.3f", x);
    std::string text = buffer;
    if (text.front() == '-') text.replace(0, 1, kMinus);
    return text;
  }
  if (format == "timecode") {
    // The settings keep the rate in 1 … 240; anything else (never stored) counts as 25.
    const double configured = settings.values.defaultFps;
    const double fps = configured > 0 && configured <= 240.0 ? configured : 25.0;
    const double whole = std::trunc(a);
    const auto w = static_cast<long long>(whole);
    const auto frames = static_cast<long long>(std::floor((a - whole) * fps + 0.000001));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld:%02lld", w / 3600, (w / 60) % 60, w % 60, frames);
    return sign + buffer;
  }
  return timeFormText(x);
}

std::string timeFormText(double seconds) {
  const double x = clampedPosition(seconds);
  return (x < 0 ? kMinus : "") + timeText(roundedMillis(std::fabs(x)));
}

std::string absSecondsText(double seconds) { return timeText(roundedMillis(std::fabs(clampedPosition(seconds)))); }

bool parsePosition(std::string text, double& seconds) {
  replaceAll(text, kMinus, "-");
  replaceAll(text, ",", ".");
  size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  text = text.substr(first, last - first);
  if (text.empty()) return false;
  const bool negative = text.front() == '-';
  if (negative) text.erase(0, 1);

  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) return false;
  double total = 0.0;
  for (const std::string& part : parts) {
    double value = 0.0;
    if (part.empty() || !readPart(part, value)) return false;
    total = total * 60.0 + value;
  }
  if (!std::isfinite(total) || total > kMaxPositionSeconds) return false;
  seconds = negative ? -total : total;
  return true;
}

}  // namespace qvl::appcore
