#pragma once

#include <string_view>

namespace qvl {

// Bytes of the well-formed UTF-8 sequence starting at text[at] (1 to 4), or the length of its
// maximal ill-formed subpart (at least 1) negated: the unit one U+FFFD replaces.
int utf8SequenceLength(std::string_view text, size_t at);

}  // namespace qvl
