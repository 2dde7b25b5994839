#include "foundation/timecode.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qvl {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}
std::string_view trim(std::string_view s) { return trimRight(trimLeft(s)); }

// Optional "-" then digits, read completely; no "+", no blanks.
std::optional<int64_t> parseInt64(std::string_view s) {
  if (s.empty() || s.front() == '+') return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// strtod in the C locale, so a process locale with a decimal comma changes nothing.
std::optional<double> parseDouble(std::string_view s) {
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  const std::string text(s);
  char* end = nullptr;
  const double v = strtod_l(text.c_str(), &end, cLocale);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

int64_t roundHalfAway(double v) { return static_cast<int64_t>(std::llround(v)); }

// One "%d" conversion: blanks (as isspace counts them), an optional sign, at least one digit.
// Moves `at` past what it read; nothing when no digit follows or the value leaves the int range.
std::optional<int64_t> scanInt(std::string_view text, size_t& at) {
  size_t i = at;
  while (i < text.size() && (isBlank(text[i]) || text[i] == '\v' || text[i] == '\f')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (i == digits) return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  at = i;
  return value;
}

bool scanLiteral(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

using i128 = __int128;

i128 abs128(i128 v) { return v < 0 ? -v : v; }

i128 gcd128(i128 a, i128 b) {
  a = abs128(a);
  b = abs128(b);
  while (b != 0) {
    const i128 r = a % b;
    a = b;
    b = r;
  }
  return a;
}

bool fitsInt64(i128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

}  // namespace

int TimecodeRate::nominalFps() const {
  if (rate.den == 0 || rate.num <= 0) return 0;
  // A rate beyond the int range (a damaged metadata text) has no frame count to give.
  const double fps = std::round(rate.toDouble());
  if (fps > INT32_MAX) return 0;
  return static_cast<int>(fps);
}

bool TimecodeRate::valid() const {
  if (rate.den == 0 || rate.num <= 0) return false;
  const int fps = nominalFps();
  if (fps < 1 || fps > 120) return false;
  return !drop || fps == 30 || fps == 60;
}

std::optional<TimecodeRate> TimecodeRate::parse(std::string_view rateText, std::string_view dropText) {
  const std::string_view text = trim(rateText);
  if (text.empty()) return std::nullopt;

  TimecodeRate result;
  if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto n = parseInt64(trimRight(text.substr(0, slash)));
    const auto d = parseInt64(trimLeft(text.substr(slash + 1)));
    if (!n || !d || *n <= 0 || *d <= 0) return std::nullopt;
    result.rate = Rational(*n, *d);
  } else {
    const auto value = parseDouble(text);
    if (!value || !(*value > 0.0) || !(*value <= 240.0)) return std::nullopt;
    const int64_t n = roundHalfAway(*value);
    if (std::fabs(*value - static_cast<double>(n)) < 1e-6)
      result.rate = Rational(n, 1);
    else if (std::fabs(*value - 1000.0 * static_cast<double>(n) / 1001.0) < 0.01)
      result.rate = Rational(1000 * n, 1001);
    else
      return std::nullopt;
  }

  const std::string_view flag = trim(dropText);
  result.drop = flag == "1" || flag == "drop" || flag == "DF" || flag == "df";
  if (!result.valid()) return std::nullopt;
  return result;
}

std::string formatTimecode(int64_t frames, int fps, bool drop) {
  if (fps < 1 || frames < 0) return {};
  // Unsigned: the drop-frame adjustment of a count near the top of the range cannot overflow.
  uint64_t count = static_cast<uint64_t>(frames);
  const uint64_t rate = static_cast<uint64_t>(fps);
  char separator = ':';
  if (drop) {
    separator = ';';
    if (fps == 30 || fps == 60) {
      // SMPTE drop-frame: labels 00..d-1 are skipped each minute except every tenth.
      const uint64_t d = rate / 15;
      const uint64_t m10 = rate * 600 - 9 * d;
      const uint64_t q = count / m10;
      const uint64_t r = count % m10;
      count += 9 * d * q;
      if (r > d) count += d * ((r - d) / (rate * 60 - d));
    }
  }
  const uint64_t s = count / rate;
  const uint64_t ff = count % rate;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>((s / 3600) % 24),
                static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60), separator,
                static_cast<long long>(ff));
  return buf;
}

int64_t framesFromSamples(int64_t samples, int sampleRate, Rational fps) {
  if (sampleRate <= 0 || fps.den == 0 || fps.num <= 0 || samples < 0) return 0;
  const long double v = static_cast<long double>(samples) * static_cast<long double>(fps.num) /
                            (static_cast<long double>(fps.den) * static_cast<long double>(sampleRate)) +
                        1e-9L;
  const long double frames = std::floor(v);
  if (frames >= 9.2e18L) return INT64_MAX;
  return static_cast<int64_t>(frames);
}

std::string timecodeFromSamples(int64_t samples, int sampleRate, const TimecodeRate& rate) {
  if (!rate.valid() || samples < 0 || sampleRate <= 0) return {};
  return formatTimecode(framesFromSamples(samples, sampleRate, rate.rate), rate.nominalFps(), rate.drop);
}

std::optional<Rational> timecodeToSeconds(const std::string& text, Rational fps) {
  if (fps.num <= 0 || fps.den <= 0) return std::nullopt;
  size_t at = 0;
  const auto hours = scanInt(text, at);
  if (!hours || !scanLiteral(text, at, ':')) return std::nullopt;
  const auto minutes = scanInt(text, at);
  if (!minutes || !scanLiteral(text, at, ':')) return std::nullopt;
  const auto seconds = scanInt(text, at);
  if (!seconds || at >= text.size()) return std::nullopt;
  const char separator = text[at++];
  const auto frames = scanInt(text, at);
  if (!frames) return std::nullopt;

  Rational rate(fps.num, fps.den);
  const i128 nominal = (static_cast<i128>(rate.num) + rate.den - 1) / rate.den;
  const i128 totalMinutes = i128{60} * *hours + *minutes;
  i128 count = nominal * (60 * totalMinutes + *seconds) + *frames;
  // Drop-frame labels exist only at a nominal 30 and 60, where they count frames of exactly
  // 1001/30000 or 1001/60000 s whatever the file's time scale rounds that to (2997/100);
  // elsewhere ';' or '.' is just a separator.
  if ((nominal == 30 || nominal == 60) && (separator == ';' || separator == '.')) {
    count -= (nominal / 15) * (totalMinutes - totalMinutes / 10);
    rate = Rational(static_cast<int64_t>(nominal) * 1000, 1001);
  }

  // count frames of den/num seconds each. nominal × den < 2^64 and the fields are ints, so
  // count × den stays below 2^110.
  i128 num = count * rate.den;
  i128 den = rate.num;
  const i128 g = gcd128(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  if (!fitsInt64(num) || !fitsInt64(den)) return std::nullopt;
  return Rational(static_cast<int64_t>(num), static_cast<int64_t>(den));
}

}  // namespace qvl
