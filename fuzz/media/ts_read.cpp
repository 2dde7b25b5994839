// Transport streams come from cameras and recorders of every make, damaged ones included: the
// reader of the programme and the audio frame reader must give values or errors, never crash.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/ts/audio_frame_reader.h"
#include "media/ts/ts_file.h"

namespace {

// The readers take a path: each input goes through one scratch file, removed at exit.
struct ScratchFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qvl-fuzz-ts-" + std::to_string(::getpid()) + ".ts");
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::filesystem::path& path = scratch.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)qvl::media::ts::looksLikeTs(path);
  const qvl::media::ts::File file = qvl::media::ts::read(path);
  for (const qvl::media::ts::Stream& s : file.streams) {
    if (s.kind != 1) continue;
    qvl::media::ts::AudioFrameReader reader(path, file, s.pid);
    qvl::media::ts::AudioFrameReader::Frame frame;
    for (int i = 0; i < 2000 && reader.next(frame); ++i) {}
    // Seek to a time the input itself chooses, then read on.
    int64_t target = file.firstPts.value_or(0);
    if (size >= 3) target += (int64_t{data[size - 1]} << 16 | int64_t{data[size - 2]} << 8 | data[size - 3]) - 0x7FFFFF;
    reader.seek(target);
    for (int i = 0; i < 200 && reader.next(frame); ++i) {}
  }
  return 0;
}
