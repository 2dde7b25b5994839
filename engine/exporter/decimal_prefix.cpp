/*
 * Skips white space, takes one sign by hand and lets from_chars read the magnitude, so "-1.5e2x"
 * gives finite -150.
 */
#include "exporter/decimal_prefix.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qvl::session {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

DecimalPrefix readDecimalPrefix(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && isSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // from_chars takes its own "-"; after our sign only the digits may follow.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) return {};

  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
  // No number follows, as in an empty text or a lone "+".
  if (ec == std::errc::invalid_argument) return {};
  // On overflow from_chars leaves value at 0, so isfinite alone would pass "1e999" as a finite 0.
  if (ec == std::errc::result_out_of_range || !std::isfinite(value)) return {DecimalPrefix::Kind::nonFinite, 0};
  return {DecimalPrefix::Kind::finite, negative ? -value : value};
}

}  // namespace qvl::session
