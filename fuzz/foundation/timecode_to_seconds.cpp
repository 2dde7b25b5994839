// Timecode texts come from the metadata of camera files and from imported timelines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../fuzz_bytes.h"
#include "foundation/timecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvl::fuzz::Bytes bytes{data, size};
  const int64_t num = bytes.take<int64_t>();
  const int64_t den = bytes.take<int64_t>();
  const std::string text(reinterpret_cast<const char*>(bytes.data), bytes.size);
  (void)qvl::timecodeToSeconds(text, qvl::Rational(num, den));
  (void)qvl::timecodeToSeconds(text, qvl::Rational(30000, 1001));
  return 0;
}
