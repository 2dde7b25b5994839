#pragma once

#include <string>
#include <string_view>

namespace qvl {

// How tab and carriage return are written: \t and \r, or \u0009 and \u000d like the other
// control bytes (the media reports' form).
enum class TabAndReturn { letters, hex };

// `text` made safe inside a JSON string, without the quotes: quote and backslash escaped, line
// feed as \n, tab and carriage return as `tabAndReturn` says, every other byte below 0x20 as
// \u00XX; valid UTF-8 passes unchanged and each invalid sequence becomes U+FFFD, so the result is
// always valid JSON text even for file names that are not UTF-8.
std::string jsonEscape(std::string_view text, TabAndReturn tabAndReturn = TabAndReturn::letters);
// The same, appended to `out`: for writers that build one long text.
void appendJsonEscaped(std::string& out, std::string_view text, TabAndReturn tabAndReturn = TabAndReturn::letters);

}  // namespace qvl
