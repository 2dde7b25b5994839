#pragma once

#include <cstdint>

#include <QString>

namespace qvl::shell {

// The text key of the plural form of a counted word: the stem "file" gives "file_one", "file_few"
// or "file_many". Russian has all three forms, every other language one and many.
QString pluralKey(const QString& language, int64_t n, const QString& stem);

// A file size of 1000 bytes or more with its unit in decimal multiples ("12.3 MB"), as a file
// manager shows it; smaller sizes are a count of bytes, worded by the caller.
QString byteCountText(int64_t bytes, const QString& language);

}  // namespace qvl::shell
