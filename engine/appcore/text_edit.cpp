/*
 * Edits a string in place by repeated find and replace, or returns a trimmed copy.
 */
#include "appcore/text_edit.h"

namespace qvl::appcore {

void replaceAll(std::string& text, std::string_view token, std::string_view value) {
  // An empty token matches everywhere, so the loop would never end.
  if (token.empty()) return;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

std::string trimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace qvl::appcore
