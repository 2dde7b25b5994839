// Export notes carry file names, labels and track names from anywhere on disk. Their translation
// matches whole lines by hand and must finish in time on any line, in either language.
#include <cstddef>
#include <cstdint>
#include <string>

#include "appcore/export_notes.h"
#include "appcore/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  qvl::appcore::setLanguage(data[0] % 2 == 0 ? "ru" : "en");
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string translated = qvl::appcore::translateExportNote(line);
  if (translated.empty() != line.empty()) __builtin_trap();
  return 0;
}
