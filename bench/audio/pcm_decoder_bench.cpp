// PCM decoding of a 48 kHz stereo 24-bit recording, from the page cache, on one core.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "allocation_counter.h"
#include "audio/detail/pcm_decoder.h"

namespace {

// Puts out the low n bytes of v, least significant first, the order RIFF needs on any host: 48000
// (0xBB80) with n = 4 becomes 80 BB 00 00.
void le(std::ofstream& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.put(static_cast<char>(v >> (8 * i)));
}

std::filesystem::path stereo24Wave(int seconds) {
  const auto path = std::filesystem::temp_directory_path() / ("qvl-bench-pcm-" + std::to_string(::getpid()) + ".wav");
  // A frame is 2 channels of 3 bytes, so 60 seconds make 17,280,000 bytes; the 32-bit size field
  // holds up to 14,913 seconds.
  const uint32_t dataBytes = static_cast<uint32_t>(seconds) * 48000 * 6;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write("RIFF", 4), le(out, 36 + dataBytes, 4), out.write("WAVE", 4);
  out.write("fmt ", 4), le(out, 16, 4), le(out, 1, 2), le(out, 2, 2), le(out, 48000, 4), le(out, 288000, 4),
      le(out, 6, 2), le(out, 24, 2);
  out.write("data", 4), le(out, dataBytes, 4);
  std::mt19937 random(1);
  std::string pcm(dataBytes, '\0');
  for (char& b : pcm) b = static_cast<char>(random());
  out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
  return path;
}

void BM_DecodeStereo24(benchmark::State& state) {
  constexpr int seconds = 60;
  const auto path = stereo24Wave(seconds);
  qvl::audio::AudioStreamDesc desc;
  std::string err;
  auto decoder = qvl::audio::detail::openWav(path, desc, err);
  if (!decoder) {
    state.SkipWithError(err.c_str());
    return;
  }
  qvl::audio::detail::DecodedBlock block;
  int64_t frames = 0;
  uint64_t blocks = 0;
  uint64_t steadyAllocations = 0;
  for (auto _ : state) {
    // Each pass decodes the whole file again; without the rewind, later passes would start where
    // the last one ended.
    decoder->seek(0);
    // The first block sizes the buffers; count from the second on.
    decoder->next(block, nullptr);
    frames += block.frames;
    const uint64_t before = qvl::bench::threadAllocations();
    while (decoder->next(block, nullptr) == qvl::audio::kReadData) {
      frames += block.frames;
      // The first block counts in frames but not here, so the ratio below divides by just the
      // blocks whose allocations were measured.
      ++blocks;
    }
    steadyAllocations += qvl::bench::threadAllocations() - before;
  }
  // frames sums over all passes and kIsRate divides by the total time, giving seconds of audio
  // decoded per second.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 48000, benchmark::Counter::kIsRate);
  state.counters["allocs_per_block"] = blocks ? static_cast<double>(steadyAllocations) / blocks : 0;
  std::filesystem::remove(path);
}
BENCHMARK(BM_DecodeStereo24)->Unit(benchmark::kMillisecond);

}  // namespace
