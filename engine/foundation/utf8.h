#pragma once

#include <string>
#include <string_view>

namespace qvl {

// Bytes of the well-formed UTF-8 sequence starting at text[at] (1 to 4), or the length of its
// maximal ill-formed subpart (at least 1) negated: the unit one U+FFFD replaces.
int utf8SequenceLength(std::string_view text, size_t at);

// Appends the well-formed sequence starting at text[at], or U+FFFD in place of its maximal
// ill-formed subpart; returns the bytes read (at least 1).
size_t appendUtf8Sequence(std::string& out, std::string_view text, size_t at);

// The text with each invalid UTF-8 sequence replaced by U+FFFD; valid text comes back unchanged.
std::string validUtf8(std::string_view text);

// Whether the text holds no invalid UTF-8 sequence, so validUtf8 would give it back unchanged.
bool isValidUtf8(std::string_view text);

}  // namespace qvl
