#pragma once

#include <string>
#include <string_view>

namespace qvl {

// `text` made safe inside a JSON string, without the quotes: quote and backslash escaped, line
// feed, carriage return and tab as \n \r \t, every other byte below 0x20 as \u00XX; valid UTF-8
// passes unchanged and each invalid sequence becomes U+FFFD, so the result is always valid JSON
// text even for file names that are not UTF-8.
std::string jsonEscape(std::string_view text);
// The same, appended to `out`: for writers that build one long text.
void appendJsonEscaped(std::string& out, std::string_view text);

}  // namespace qvl
