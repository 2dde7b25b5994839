#pragma once

#include <string_view>

namespace qvl::session {

// A decimal number at the start of a text, read the way editors' XML numbers are written:
// leading white space, a sign, a fraction and an exponent allowed, characters after the number
// ignored. Locale-independent; no hexadecimal. "nan", "inf" and values beyond the double range
// are read as non-finite, so callers can refuse them instead of placing a clip at NaN.
struct DecimalPrefix {
  enum class Kind { none, finite, nonFinite };
  Kind kind = Kind::none;
  double value = 0;  // meaningful only when finite
};

DecimalPrefix readDecimalPrefix(std::string_view text);

}  // namespace qvl::session
