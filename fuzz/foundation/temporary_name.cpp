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
  const auto parts = qvl::readTemporaryFileName(name);
  if (!parts) return 0;
  if (parts->pid <= 0) std::abort();
  // The name is made again from its parts.
  if (qvl::temporaryFileName(std::string(parts->file), parts->pid, parts->n) != name) std::abort();
  return 0;
}
