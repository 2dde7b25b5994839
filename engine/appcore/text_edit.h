#pragma once

#include <string>
#include <string_view>

namespace qvl::appcore {

// Replaces every occurrence of `token`, searching on after each inserted value, so a value is
// never searched again for the token it replaced.
void replaceAll(std::string& text, std::string_view token, std::string_view value);

// Without leading and trailing U+0020 spaces; other white space stays.
std::string trimSpaces(std::string_view text);

}  // namespace qvl::appcore
