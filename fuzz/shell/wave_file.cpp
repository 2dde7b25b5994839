// The audition player's RIFF/WAVE reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "core/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto read = qvl::shell::readWave({data, size});
  if (read.audio) {
    const auto& audio = *read.audio;
    const size_t bytesPerSample = audio.format == qvl::shell::SampleFormat::UInt8   ? 1
                                  : audio.format == qvl::shell::SampleFormat::Int16 ? 2
                                                                                    : 4;
    // Whole frames only, never more than the input could hold once widened.
    if (audio.pcm.empty() || audio.pcm.size() % (bytesPerSample * static_cast<size_t>(audio.channels)) != 0 ||
        audio.pcm.size() > size * 2)
      __builtin_trap();
  }
  return 0;
}
