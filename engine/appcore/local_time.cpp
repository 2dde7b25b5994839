/*
 * Formats through a 64-byte buffer, so at most 63 bytes of text fit; localtime_r fills the
 * caller's own struct, not a shared one.
 */
#include "appcore/local_time.h"

namespace qvl::appcore {

std::string localTimeText(std::time_t when, const char* format) {
  std::tm local{};
  char buffer[64] = {};
  if (!localtime_r(&when, &local) || std::strftime(buffer, sizeof buffer, format, &local) == 0) return {};
  return buffer;
}

}  // namespace qvl::appcore
