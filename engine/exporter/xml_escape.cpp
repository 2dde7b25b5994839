#include "exporter/xml_escape.h"

#include <cstdint>

namespace qvl::exporter {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes of a well-formed UTF-8 sequence starting at text[at] (2 to 4), or the length of its
// maximal ill-formed subpart (at least 1) negated.
int sequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  int length = 0;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (at + i >= text.size()) return -i;
    const uint8_t b = byte(at + i);
    const bool inRange = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!inRange) return -i;
  }
  return length;
}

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
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += kReplacement; break;  // a C0 control XML 1.0 forbids
      }
      ++at;
      continue;
    }
    const int length = sequenceLength(text, at);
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
