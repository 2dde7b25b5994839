// The whole analysis road on a file of any content: opening through the openers, the automatic
// channel choice (windows placed by the stated length and rate), the analysis stream and a
// mixed segment read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/analysis_stream.h"
#include "audio/mixed_segment_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qvl-fuzz-analysis-" + std::to_string(::getpid()) + ".wav");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  qvl::audio::AnalysisStream stream;
  if (stream.open(path, qvl::audio::AnalysisOptions{})) {
    std::vector<float> block;
    for (int i = 0; i < 8 && stream.read(block, nullptr) == qvl::audio::kReadData; ++i) {}
    qvl::audio::MixedSegmentReader mixed;
    if (mixed.open(path, stream.options)) {
      std::vector<float> out;
      mixed.readMixed(1000, 4800, out, nullptr);
      if (out.size() != 4800) __builtin_trap();
    }
  }
  return 0;
}
