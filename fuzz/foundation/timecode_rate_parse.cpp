// Timecode rate texts come from iXML documents inside recorder files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/timecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('|');
  const auto rate =
      qvl::TimecodeRate::parse(text.substr(0, split), split == std::string_view::npos ? "" : text.substr(split + 1));
  if (rate) (void)qvl::timecodeFromSamples(static_cast<int64_t>(size) * 1000003, 48000, *rate);
  return 0;
}
