// Recorder and camera files decoded as PCM: WAVE and MXF openers, then every block and a seek.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/detail/pcm_decoder.h"
#include "foundation/logger.h"

namespace {

void drain(qvl::audio::detail::AudioDecoder& decoder, int64_t seekTo) {
  qvl::audio::detail::DecodedBlock block;
  while (decoder.next(block, nullptr) == qvl::audio::kReadData) {
  }
  decoder.seek(seekTo);
  (void)decoder.next(block, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (qvl::Logger::instance().setConsoleEnabled(false), true);  // damaged files warn
  (void)quiet;
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qvl-fuzz-pcm-" + std::to_string(::getpid()));
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const int64_t seekTo = size > 0 ? data[0] : 0;
  qvl::audio::AudioStreamDesc desc;
  std::string err;
  if (auto wav = qvl::audio::detail::openWav(path, desc, err)) drain(*wav, seekTo);
  if (auto mxf = qvl::audio::detail::openMxf(path, -1, desc, err)) drain(*mxf, seekTo);
  return 0;
}
