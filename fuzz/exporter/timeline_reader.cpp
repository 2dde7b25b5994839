// Editors' timelines arrive from other programs and other computers, some hand-edited.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exporter/timeline_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)qvl::session::readTimelineXml(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  return 0;
}
