// What preparing a file costs when the file declares many streams and channels: the heap that
// SyncEngine::prepare needs at most must follow the audio analysed, not the streams, channels or
// length a header claims. Also prepares any files named in QVL_PREPARE_FILES (one path a line),
// which scripts/low_memory_prepare.sh runs under a memory limit.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../audio/allocation_counter.h"
#include "support/ebml_writer.h"
#include "support/wave_builder.h"
#include "sync/sync_engine.h"

namespace {

using namespace qvl;
namespace ebml = test::ebml;

constexpr uint32_t kTrackUid = 0x73C5;
constexpr uint32_t kBitDepth = 0x6264;
// A second of audio in the first stream; every other stream holds one short block.
constexpr int kFirstStreamBlocks = 10;
constexpr int64_t kShortBlockFrames = 512;

// Quiet 16-bit noise, little-endian, `samples` values.
std::vector<uint8_t> noise(size_t samples, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(samples * 2);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int32_t>(random() % 4001) - 2000));
    bytes[i] = static_cast<uint8_t>(v);
    bytes[i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return bytes;
}

// A Matroska of `tracks` 16-bit PCM tracks of `channels` channels each that states an hour.
ebml::Bytes pcmMatroska(int tracks, int channels, int rate) {
  ebml::Bytes entries, blocks;
  for (int t = 1; t <= tracks; ++t) {
    const ebml::Bytes audio =
        ebml::master(ebml::kAudio, {ebml::floatElement(ebml::kSamplingFrequency, rate),
                                    ebml::uintElement(ebml::kChannels, static_cast<uint64_t>(channels)),
                                    ebml::uintElement(kBitDepth, 16)});
    const ebml::Bytes entry =
        ebml::master(ebml::kTrackEntry,
                     {ebml::uintElement(ebml::kTrackNumber, static_cast<uint64_t>(t)),
                      ebml::uintElement(kTrackUid, static_cast<uint64_t>(t)), ebml::uintElement(ebml::kTrackType, 2),
                      ebml::textElement(ebml::kCodecId, "A_PCM/INT/LIT"), audio});
    entries.insert(entries.end(), entry.begin(), entry.end());
  }
  const int64_t blockFrames = rate / 10;  // a tenth of a second
  for (int b = 0; b < kFirstStreamBlocks; ++b) {
    for (int t = 1; t <= tracks; ++t) {
      if (t > 1 && b > 0) continue;
      const int64_t frames = t == 1 ? blockFrames : kShortBlockFrames;
      const ebml::Bytes block =
          ebml::simpleBlock(static_cast<uint64_t>(t), static_cast<int16_t>(b * 100), 0x80,
                            noise(static_cast<size_t>(frames * channels), static_cast<uint32_t>(t * 7 + b)));
      blocks.insert(blocks.end(), block.begin(), block.end());
    }
  }
  const ebml::Bytes info = ebml::master(
      ebml::kInfo, {ebml::uintElement(ebml::kTimecodeScale, 1000000), ebml::floatElement(ebml::kDuration, 3600000.0)});
  const ebml::Bytes cluster = ebml::element(ebml::kCluster, ebml::cat({ebml::uintElement(ebml::kTimecode, 0), blocks}));
  return ebml::cat({ebml::ebmlHeader(),
                    ebml::element(ebml::kSegment, ebml::cat({info, ebml::element(ebml::kTracks, entries), cluster}))});
}

struct Layout {
  int tracks, channels, rate;
  bool wave;  // one WAV stream of a second, else a Matroska as above
};
// 1, 12, 100 and 500 streams; 2, 87 and 1,024 channels (the most a stream may have, in a WAV at
// a rate that keeps it legal; the Matroska decoders take at most 255).
const Layout kLayouts[] = {{1, 2, 48000, true},    {1, 87, 48000, true},  {1, 1024, 4000, true},
                           {1, 2, 48000, false},   {12, 2, 48000, false}, {100, 2, 48000, false},
                           {500, 2, 48000, false}, {1, 87, 48000, false}, {12, 87, 48000, false},
                           {100, 87, 48000, false}};

// VmHWM starts again from the current resident size.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 when it is not there.
double statusMb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  return 0.0;
}

// Prepares `path` once per iteration and reports the most heap and resident memory it took and
// its outcome ("ok" or the error text).
void prepareAndReport(benchmark::State& state, const std::filesystem::path& path, const std::string& what) {
  const sync::SyncEngine engine{sync::SyncOptions{}};
  int64_t peakHeap = 0;
  double peakResident = 0.0;
  std::string outcome;
  for (auto _ : state) {
    resetPeakResident();
    bench::resetThreadPeakHeap();
    const int64_t heapBefore = bench::threadHeapBytes();
    const double residentBefore = statusMb("VmRSS");
    const sync::PrepareResult result = engine.prepare(path, nullptr, {});
    peakHeap = bench::threadPeakHeapBytes() - heapBefore;
    peakResident = statusMb("VmHWM") - residentBefore;
    outcome = result.ok ? "ok" : result.error;
  }
  std::error_code ec;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1048576.0;
  state.counters["peak_heap_MB"] = static_cast<double>(peakHeap) / 1048576.0;
  state.counters["peak_rss_growth_MB"] = peakResident;
  state.SetLabel(what + ": " + outcome);
}

void BM_PreparePeakMemory(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  const auto path =
      std::filesystem::temp_directory_path() / ("qvl-bench-prepare-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(state.range(0)) + (layout.wave ? ".wav" : ".mkv"));
  if (layout.wave) {
    test::pcmWave(static_cast<uint16_t>(layout.channels), static_cast<uint32_t>(layout.rate), 16,
                  noise(static_cast<size_t>(layout.rate) * layout.channels, 3))
        .writeTo(path);
  } else {
    ebml::writeFile(path, pcmMatroska(layout.tracks, layout.channels, layout.rate));
  }
  prepareAndReport(state, path,
                   layout.wave ? "WAV, " + std::to_string(layout.channels) + " ch"
                               : "Matroska, " + std::to_string(layout.tracks) + " streams x " +
                                     std::to_string(layout.channels) + " ch, 1 h stated");
  std::filesystem::remove(path);
}
BENCHMARK(BM_PreparePeakMemory)
    ->DenseRange(0, static_cast<int>(std::size(kLayouts)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same measure for every file QVL_PREPARE_FILES names.
const bool kFilesRegistered = [] {
  const char* list = std::getenv("QVL_PREPARE_FILES");
  std::istringstream lines(list ? list : "");
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const std::filesystem::path path = line;
    benchmark::RegisterBenchmark(
        ("BM_PrepareFile/" + path.filename().string()).c_str(),
        [path](benchmark::State& state) { prepareAndReport(state, path, path.filename().string()); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
