// Matroska and WebM files come from phones, screen recorders and browsers: the whole file walk,
// then every track's frames read through, with a seek.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/mkv/matroska_file.h"
#include "media/mkv/packet_reader.h"

namespace {

// The readers take paths, so each input goes through one file per process.
struct InputFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qvl-fuzz-mkv-" + std::to_string(::getpid()) + ".mkv");
  ~InputFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const InputFile input;
  {
    std::ofstream out(input.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)qvl::media::mkv::looksLikeMatroska(input.path);
  const qvl::media::mkv::File file = qvl::media::mkv::read(input.path);
  (void)qvl::media::mkv::isoDate(file);
  for (const qvl::media::mkv::Track& track : file.tracks) {
    qvl::media::mkv::PacketReader reader(input.path, file, track.number);
    qvl::media::mkv::PacketReader::Frame frame;
    while (reader.next(frame)) {}
    reader.seek(static_cast<int64_t>(size) * 1000003 - 5000000);
    for (int i = 0; i < 4 && reader.next(frame); ++i) {}
  }
  return 0;
}
