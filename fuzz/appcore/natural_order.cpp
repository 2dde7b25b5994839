// File and folder names come from the user's disks as arbitrary bytes. The natural order must stay
// a strict weak order on any of them (sorting relies on it), and the media-file test must accept
// any name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "appcore/devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qvl::appcore::Devices;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t first = bytes.find('\n');
  const size_t second = first == std::string_view::npos ? std::string_view::npos : bytes.find('\n', first + 1);
  const std::string a(bytes.substr(0, first));
  const std::string b(first == std::string_view::npos ? std::string_view()
                                                      : bytes.substr(first + 1, second - first - 1));
  const std::string c(second == std::string_view::npos ? std::string_view() : bytes.substr(second + 1));

  if (Devices::naturalLess(a, a)) std::abort();
  if (Devices::naturalLess(a, b) && Devices::naturalLess(b, a)) std::abort();
  if (Devices::naturalLess(a, b) && Devices::naturalLess(b, c) && !Devices::naturalLess(a, c)) std::abort();
  // Equivalence is transitive too.
  const bool abEqual = !Devices::naturalLess(a, b) && !Devices::naturalLess(b, a);
  const bool bcEqual = !Devices::naturalLess(b, c) && !Devices::naturalLess(c, b);
  if (abEqual && bcEqual && (Devices::naturalLess(a, c) || Devices::naturalLess(c, a))) std::abort();
  (void)Devices::isMediaFile(a);
  return 0;
}
