#include "foundation/json_escape.h"

#include <cstdint>

#include "foundation/utf8.h"

namespace qvl {
namespace {

bool isPlainAscii(uint8_t byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text, TabAndReturn tabAndReturn) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < text.size();) {
    // Plain ASCII goes over in runs: most texts are nothing else.
    size_t run = i;
    while (run < text.size() && isPlainAscii(static_cast<uint8_t>(text[run]))) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte >= 0x80) {
      i += appendUtf8Sequence(out, text, i);
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
      case '\t':
        if (tabAndReturn == TabAndReturn::letters) {
          out += byte == '\t' ? "\\t" : "\\r";
          break;
        }
        [[fallthrough]];
      default:  // the other control bytes
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    ++i;
  }
}

std::string jsonEscape(std::string_view text, TabAndReturn tabAndReturn) {
  std::string out;
  out.reserve(text.size());
  appendJsonEscaped(out, text, tabAndReturn);
  return out;
}

}  // namespace qvl
