// Recorder and camera files decoded as PCM: WAVE and MXF openers, then every block and a seek,
// of every channel and again of the channels a byte of the input selects.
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
  while (decoder.next(block, nullptr) == qvl::audio::kReadData) {}
  decoder.seek(seekTo);
  (void)decoder.next(block, nullptr);
}

// Channel c is taken when bit c % 8 of `bits` is set.
qvl::audio::ChannelSelection selectionOf(uint8_t bits, int32_t channels) {
  qvl::audio::ChannelSelection selection;
  for (int32_t c = 0; c < channels && c < 4096; ++c) selection.taken.push_back(((bits >> (c % 8)) & 1) != 0);
  return selection;
}

void drainTwice(qvl::audio::detail::AudioDecoder& decoder, int64_t seekTo, uint8_t bits, int32_t channels) {
  drain(decoder, seekTo);
  decoder.select(selectionOf(bits, channels));
  decoder.seek(0);
  drain(decoder, seekTo);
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
  const uint8_t bits = size > 1 ? data[1] : 0;
  qvl::audio::AudioStreamDesc desc;
  std::string err;
  if (auto wav = qvl::audio::detail::openWav(path, desc, err)) drainTwice(*wav, seekTo, bits, desc.channels);
  if (auto mxf = qvl::audio::detail::openMxf(path, -1, desc, err)) drainTwice(*mxf, seekTo, bits, desc.channels);
  return 0;
}
