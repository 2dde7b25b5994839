#pragma once

#include <cstdint>

#include <QString>

namespace qvl::shell {

// The text key of the plural word for n files: Russian has one, few and many forms, every other
// language one and many.
QString filesTextKey(const QString& language, int64_t n);

// A file size with its unit in decimal multiples ("12.3 MB"), as a file manager shows it.
QString byteCountText(int64_t bytes, const QString& language);

}  // namespace qvl::shell
