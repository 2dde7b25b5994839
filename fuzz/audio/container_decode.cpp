// Damaged camera files through the container openers and frame decoders: the bytes become a
// file (the readers take paths) that is listed, opened and decoded for a bounded number of blocks,
// the second time of only the channels a byte of the input selects.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/detail/container_decoder.h"
#include "audio/detail/container_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qvl-fuzz-container-" + std::to_string(::getpid()));
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::string err;
  bool handled = false;
  (void)qvl::audio::detail::listContainer(path, &err, handled);
  qvl::audio::AudioStreamDesc desc;
  auto decoder = qvl::audio::detail::openContainer(path, -1, desc, err, handled);
  if (!decoder) return 0;
  qvl::audio::detail::DecodedBlock block;
  for (int i = 0; i < 64 && decoder->next(block, nullptr) == qvl::audio::kReadData; ++i) {}
  qvl::audio::ChannelSelection selection;
  const uint8_t bits = size > 0 ? data[size - 1] : 0;
  for (int32_t c = 0; c < desc.channels && c < 4096; ++c) selection.taken.push_back(((bits >> (c % 8)) & 1) != 0);
  decoder->select(selection);
  decoder->seek(desc.sampleRate);
  for (int i = 0; i < 8 && decoder->next(block, nullptr) == qvl::audio::kReadData; ++i) {}
  return 0;
}
