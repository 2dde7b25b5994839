#pragma once

// Every word the user sees, in Russian and English, and the process-wide choice between them.
// The table is constant; the language is one atomic flag, so all of these may be called from
// any thread.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvl::appcore {

// "ru" or "en" switch the language; any other code changes nothing.
void setLanguage(const std::string& code);

// "ru" or "en".
std::string language();

// The key's text in the current language, or the key itself when the table lacks it.
std::string tr(std::string_view key);

// The text with "%N" replaced by the N-th argument, highest N first; an inserted argument is never
// searched again for its own token. Placeholders beyond the arguments stay as they are.
std::string arg(std::string text, std::initializer_list<std::string> args);
std::string arg(std::string text, const std::vector<std::string>& args);

// The value with that many decimals and a decimal point ("%.*f"; at most 63 characters).
std::string num(double value, int decimals);

// Numbers as the current language writes them: in Russian every '.' between two digits becomes a
// decimal comma ("2.7 ms" is "2,7 мс"); English keeps the text. For display texts only, never for
// texts a program reads back.
std::string localDecimals(std::string text);

// True for a text of numbers only: digits, signs, points, dashes and spaces, at least one digit
// (a captured value such as "+5.000" or "+0.4 -1.2 – +3.0", never a file name).
bool isNumberText(std::string_view text);

// The key of the plural form of a counted word in the current language: the stem "file" gives
// "file_one", "file_few" or "file_many". Russian has all three forms, English one and many.
std::string pluralKey(int64_t n, std::string_view stem);

// n, one space and the counted word in its plural form ("1 clip", "2 клипа").
std::string countText(int64_t n, std::string_view stem);

// One (key, text) pair per row in table order, texts in the current language.
std::vector<std::pair<std::string, std::string>> allTexts();

}  // namespace qvl::appcore
