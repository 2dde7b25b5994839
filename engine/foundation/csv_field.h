#pragma once

#include <string>
#include <string_view>

namespace qvl {

// `text` between double quotes with each double quote doubled.
std::string csvQuoted(std::string_view text);
// One CSV field: quoted as above when the text holds a comma, a double quote, a line feed or a
// carriage return (spreadsheets end a row at a bare carriage return too), otherwise unchanged.
std::string csvField(std::string_view text);

}  // namespace qvl
