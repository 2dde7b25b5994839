#pragma once

#include <string>

namespace qvl::appcore {

// One export note line in the user's language: the builders' and writers' English notes of known
// forms go through the text table, every other line comes back as it is.
std::string translateExportNote(const std::string& line);

}  // namespace qvl::appcore
