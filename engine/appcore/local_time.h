#pragma once

#include <ctime>
#include <string>

namespace qvl::appcore {

// The local time of `when` in a strftime format; empty when it cannot be told or is too long.
std::string localTimeText(std::time_t when, const char* format);

}  // namespace qvl::appcore
