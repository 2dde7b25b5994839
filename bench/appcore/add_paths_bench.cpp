// Dropping a large card tree: 5,000 sparse WAV files (valid headers, holes for the sound) in 50
// folders. "auto" probes one file per folder; "camera" probes every file of a sound-only tree.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "appcore/devices.h"
#include "foundation/logger.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 50, kFilesPerFolder = 100;
constexpr uint32_t kDataBytes = 48000 * 2 * 2 * 60;  // a minute of 16-bit stereo at 48 kHz

void writeSparseWave(const fs::path& path) {
  auto le32 = [](std::ofstream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  auto le16 = [](std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v));
    out.put(static_cast<char>(v >> 8));
  };
  {
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    le32(out, 36 + kDataBytes);
    out.write("WAVEfmt ", 8);
    le32(out, 16);
    le16(out, 1);
    le16(out, 2);
    le32(out, 48000);
    le32(out, 48000 * 4);
    le16(out, 4);
    le16(out, 16);
    out.write("data", 4);
    le32(out, kDataBytes);
  }
  fs::resize_file(path, 44 + kDataBytes);  // a hole: no blocks written
}

const fs::path& tree() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / "qvl-bench-add-paths" / "Card";
    if (!fs::exists(dir / fmt::format("F{:02}", kFolders - 1) / fmt::format("take{:04}.wav", kFilesPerFolder - 1))) {
      for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = dir / fmt::format("F{:02}", f);
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) writeSparseWave(folder / fmt::format("take{:04}.wav", i));
      }
    }
    qvl::Logger::instance().setConsoleEnabled(false);
    return dir;
  }();
  return root;
}

// Bytes this process has asked the kernel to read so far.
uint64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

void addTree(benchmark::State& state, const std::string& kind) {
  const fs::path& root = tree();
  const uint64_t before = bytesRead();
  size_t devices = 0;
  for (auto _ : state) {
    qvl::appcore::Devices list;
    list.addPaths(kind, {root});
    devices = list.list.size();
    benchmark::DoNotOptimize(devices);
  }
  const double files = static_cast<double>(kFolders) * kFilesPerFolder * static_cast<double>(state.iterations());
  state.counters["files_per_s"] = benchmark::Counter(files, benchmark::Counter::kIsRate);
  state.counters["bytes_read_per_file"] = static_cast<double>(bytesRead() - before) / files;
  state.counters["devices"] = static_cast<double>(devices);
}

void BM_AddPathsAuto(benchmark::State& state) { addTree(state, "auto"); }
void BM_AddPathsCameraProbesAll(benchmark::State& state) { addTree(state, "camera"); }

BENCHMARK(BM_AddPathsAuto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPathsCameraProbesAll)->Unit(benchmark::kMillisecond);

// What a drop does under the core's lock: installing its planned devices, one per sub-folder of
// a card with `range(0)` sub-folders, into a list that already holds `range(1)` cameras.
void BM_InstallDrop(benchmark::State& state) {
  qvl::appcore::Devices before;
  for (int64_t i = 0; i < state.range(1); ++i) {
    before.list.push_back({fmt::format("V{}", i + 1), true, {fmt::format("/session/cam{}/C0001.MP4", i)}, "session"});
  }
  qvl::appcore::DropPlan plan;
  for (int64_t i = 0; i < state.range(0); ++i) {
    plan.devices.push_back({i % 2 == 0, {fmt::format("/card/F{}/C0001.MP4", i)}, fmt::format("Card/F{}", i)});
  }
  for (auto _ : state) {
    state.PauseTiming();
    qvl::appcore::Devices list = before;
    qvl::appcore::DropPlan copy = plan;
    state.ResumeTiming();
    list.install(std::move(copy));
    benchmark::DoNotOptimize(list.list.back().label);
  }
}
BENCHMARK(BM_InstallDrop)
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({4000, 0})
    ->Args({1, 20000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
