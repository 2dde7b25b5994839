// Metadata of a multi-gigabyte RF64 recording: the reader must touch only its chunk headers.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/wave/bwf_reader.h"
#include "support/process_io.h"

namespace {

void le(std::ofstream& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.put(static_cast<char>(v >> (8 * i)));
}

// RF64 with ds64, fmt (48 kHz stereo 24-bit), a bext and a data chunk of `dataBytes`, made sparse.
std::filesystem::path sparseRf64(uint64_t dataBytes) {
  const auto path = std::filesystem::temp_directory_path() / ("qvl-bench-rf64-" + std::to_string(::getpid()) + ".wav");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write("RF64", 4), le(out, 0xFFFFFFFF, 4), out.write("WAVE", 4);
  out.write("ds64", 4), le(out, 28, 4), le(out, dataBytes + 80 + 610, 8), le(out, dataBytes, 8),
      le(out, dataBytes / 6, 8), le(out, 0, 4);
  out.write("fmt ", 4), le(out, 16, 4), le(out, 1, 2), le(out, 2, 2), le(out, 48000, 4), le(out, 288000, 4),
      le(out, 6, 2), le(out, 24, 2);
  out.write("bext", 4), le(out, 602, 4);
  for (int i = 0; i < 602; ++i) out.put(0);
  out.write("data", 4), le(out, 0xFFFFFFFF, 4);
  const auto header = static_cast<uint64_t>(out.tellp());
  out.close();
  std::filesystem::resize_file(path, header + dataBytes);
  return path;
}

void BM_SparseRf64Metadata(benchmark::State& state) {
  const uint64_t dataBytes = static_cast<uint64_t>(state.range(0)) << 30;
  const auto path = sparseRf64(dataBytes);
  uint64_t bytes = 0;
  for (auto _ : state) {
    const uint64_t before = qvl::test::bytesReadByProcess();
    const auto m = qvl::media::BwfReader::read(path);
    bytes = qvl::test::bytesReadByProcess() - before;
    if (m.dataSize != dataBytes) state.SkipWithError("wrong data size");
    benchmark::DoNotOptimize(m);
  }
  state.counters["bytes_read"] = static_cast<double>(bytes);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SparseRf64Metadata)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
