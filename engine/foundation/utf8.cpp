#include "foundation/utf8.h"

#include <cstdint>

namespace qvl {

int utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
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

size_t appendUtf8Sequence(std::string& out, std::string_view text, size_t at) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const int length = utf8SequenceLength(text, at);
  if (length > 0) {
    out.append(text.substr(at, static_cast<size_t>(length)));
    return static_cast<size_t>(length);
  }
  out.append(kReplacement);
  return static_cast<size_t>(-length);
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      out += text[i++];
    } else {
      i += appendUtf8Sequence(out, text, i);
    }
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const int length = utf8SequenceLength(text, i);
    if (length < 0) return false;
    i += static_cast<size_t>(length);
  }
  return true;
}

}  // namespace qvl
