#pragma once

#include <cstdint>

#include <QString>

namespace qvl::shell {

// A saved session's time: a medium date with a short time in the user's time zone, in Russian
// conventions for "ru" and British ones otherwise.
QString sessionDateText(int64_t secondsSince1970, const QString& language);

}  // namespace qvl::shell
