// The processor time one prepare takes on files whose structure, not their sound, is large: a
// movie of 300 tracks that all read one PCM recording, movies of a million tiny boxes (empty
// tracks, or free boxes) in their movie box, a sparse 1,024-channel WAV. Each is measured beside
// its floor, the same sound in a plain file, and must stay near it (or be refused at once).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/mp4_boxes.h"
#include "support/test_recording.h"
#include "sync/sync_engine.h"

namespace {

using namespace qvl;
namespace mp4 = test::mp4;

constexpr uint32_t kMovieRate = 48000;
constexpr double kMovieSeconds = 7.5;
constexpr int kCopies = 300;
constexpr int kTinyBoxes = 1'000'000;
constexpr uint16_t kWideChannels = 1024;
constexpr uint32_t kWideRate = 4000;    // the highest a 1,024-channel stream may have
constexpr uint32_t kWideSeconds = 500;  // just under 4 GB of data

// A million 8-byte boxes of one type.
mp4::Bytes tinyBoxes(std::string_view type) {
  mp4::Bytes out;
  const mp4::Bytes tiny = mp4::box(type, {});
  for (int i = 0; i < kTinyBoxes; ++i) out.insert(out.end(), tiny.begin(), tiny.end());
  return out;
}

// A 16-bit WAV of `channels` at `rate`: its first second noise on every channel, the rest of its
// `seconds` a sparse hole (zeros on reading, nothing on disk).
void writeSparseWave(const std::filesystem::path& path, uint16_t channels, uint32_t rate, uint32_t seconds) {
  const uint64_t dataBytes = uint64_t{seconds} * rate * 2 * channels;
  const test::ByteWriter head = test::pcmWaveHead(channels, rate, 16, static_cast<uint32_t>(dataBytes));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.bytes.data()), static_cast<std::streamsize>(head.size()));
  std::vector<int16_t> second;
  for (const int16_t v : test::pcm16(test::makeRecording(1.0, static_cast<int>(rate), 23)))
    second.insert(second.end(), channels, v);
  const std::vector<uint8_t> bytes = test::littleEndianBytes(second);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::filesystem::resize_file(path, head.size() + dataBytes);
}

std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / ("qvl-bench-prepare-cost-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    const std::vector<int16_t> samples = test::pcm16(test::makeRecording(kMovieSeconds, kMovieRate, 17));
    test::ByteWriter{mp4::pcmMovie(samples, kMovieRate, 1)}.writeTo(d / "one_track.mov");
    test::ByteWriter{mp4::pcmMovie(samples, kMovieRate, kCopies)}.writeTo(d / "copies.mov");
    test::ByteWriter{mp4::pcmMovie(samples, kMovieRate, 1, {}, tinyBoxes("trak"))}.writeTo(d / "tiny_tracks.mov");
    test::ByteWriter{mp4::pcmMovie(samples, kMovieRate, 1, {}, tinyBoxes("free"))}.writeTo(d / "tiny_boxes.mov");
    writeSparseWave(d / "one_channel.wav", 1, kWideRate, kWideSeconds);
    writeSparseWave(d / "wide.wav", kWideChannels, kWideRate, kWideSeconds);
    return d;
  }();
  return dir;
}

double processSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Prepares one file per iteration; the processor seconds (user and system) go to `cpu_s`.
void prepareCost(benchmark::State& state, const std::string& name) {
  const std::filesystem::path path = folder() / name;
  const sync::SyncEngine engine{sync::SyncOptions{}};
  std::string outcome;
  double cpu = 0;
  for (auto _ : state) {
    const double before = processSeconds();
    const sync::PrepareResult result = engine.prepare(path, nullptr, {});
    cpu += processSeconds() - before;
    outcome = result.ok ? "ok" : result.error;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.SetLabel(outcome);
}

// Interleaved: the hostile files right after their floor.
void BM_PrepareCost(benchmark::State& state) {
  static const char* const kFiles[] = {"one_track.mov",  "copies.mov",      "tiny_tracks.mov",
                                       "tiny_boxes.mov", "one_channel.wav", "wide.wav"};
  prepareCost(state, kFiles[state.range(0)]);
}
BENCHMARK(BM_PrepareCost)
    ->ArgName("file")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

const bool kCleanUp = [] {
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("qvl-bench-prepare-cost-" + std::to_string(::getpid())), ec);
  });
  return true;
}();

}  // namespace
