// Names in the data folder come from whoever wrote there: only a name temporaryFileName makes
// names a writer, and never the process id 0 or a negative one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/temporary_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto writer = qvl::temporaryFileWriter(name);
  if (!writer) return 0;
  if (*writer <= 0) std::abort();
  // The name is made again from its parts: the stem before the process id, the number after it.
  const std::string_view rest = name.substr(0, name.size() - 4);
  const size_t dash = rest.rfind('-');
  const size_t dot = rest.rfind('.', dash);
  const uint64_t n = std::strtoull(std::string(rest.substr(dash + 1)).c_str(), nullptr, 10);
  if (qvl::temporaryFileName(std::string(rest.substr(0, dot)), *writer, n) != name) std::abort();
  return 0;
}
