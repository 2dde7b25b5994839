#include "exporter/xml_escape.h"

#include <cstdint>

#include "foundation/utf8.h"

namespace qvl::exporter {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t at = 0;
  while (at < text.size()) {
    // Runs of plain ASCII are copied in one go.
    size_t plain = at;
    while (plain < text.size()) {
      const auto c = static_cast<uint8_t>(text[plain]);
      if (c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"') break;
      ++plain;
    }
    out.append(text, at, plain - at);
    at = plain;
    if (at == text.size()) break;

    const auto c = static_cast<uint8_t>(text[at]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\t':
          out += "&#9;";
          break;
        case '\n':
          out += "&#10;";
          break;
        case '\r':
          out += "&#13;";
          break;
        default:
          out += kReplacement;
          break;  // a C0 control XML 1.0 forbids
      }
      ++at;
      continue;
    }
    const int length = utf8SequenceLength(text, at);
    if (length < 0) {
      out += kReplacement;
      at += static_cast<size_t>(-length);
      continue;
    }
    const std::string_view sequence = text.substr(at, static_cast<size_t>(length));
    // U+FFFE and U+FFFF are not XML characters.
    out += (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF") ? kReplacement : sequence;
    at += static_cast<size_t>(length);
  }
  return out;
}

}  // namespace qvl::exporter
