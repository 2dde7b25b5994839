// Decoding camera audio through the reader on one core: AAC in MP4, PCM in MOV, Opus in WebM,
// and what opening a one-hour PCM MOV costs in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/audio_reader.h"

namespace {

// Media made once with ffmpeg and kept in the temporary folder between runs.
std::filesystem::path media(const std::string& name, const std::string& encoder, int seconds) {
  const auto path = std::filesystem::temp_directory_path() / ("qvl-bench-" + name);
  if (!std::filesystem::exists(path)) {
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i anoisesrc=d=" + std::to_string(seconds) +
        ":c=pink:r=48000:a=0.3 -ac 2 " + encoder + " " + path.string() + ".tmp." + path.extension().string().substr(1) +
        " && mv " + path.string() + ".tmp." + path.extension().string().substr(1) + " " + path.string();
    if (std::system(command.c_str()) != 0) return {};
  }
  return path;
}

int64_t residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

void decodeAll(benchmark::State& state, const std::filesystem::path& path) {
  if (path.empty()) return state.SkipWithError("cannot make the media");
  double audioSeconds = 0;
  for (auto _ : state) {
    qvl::audio::AudioReader reader;
    if (!reader.open(path)) return state.SkipWithError(reader.error.c_str());
    qvl::audio::AudioChunk chunk;
    int64_t frames = 0;
    while (reader.read(chunk, nullptr) == qvl::audio::kReadData) frames += chunk.frames;
    audioSeconds += static_cast<double>(frames) / reader.desc.sampleRate;
  }
  state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void BM_DecodeAacMp4(benchmark::State& state) { decodeAll(state, media("aac.mp4", "-c:a aac -b:a 128k", 120)); }
void BM_DecodePcmMov(benchmark::State& state) { decodeAll(state, media("pcm.mov", "-c:a pcm_s16le", 120)); }
void BM_DecodeOpusWebm(benchmark::State& state) { decodeAll(state, media("opus.webm", "-c:a libopus -b:a 96k", 120)); }

// Opening builds the packet table; with PCM joined into ~1 MiB packets it stays small.
void BM_OpenHourPcmMov(benchmark::State& state) {
  const auto path = media("hour.mov", "-c:a pcm_s16le", 3600);
  if (path.empty()) return state.SkipWithError("cannot make the media");
  int64_t growth = 0;
  for (auto _ : state) {
    const int64_t before = residentKiB();
    qvl::audio::AudioReader reader;
    if (!reader.open(path)) return state.SkipWithError(reader.error.c_str());
    growth = std::max(growth, residentKiB() - before);
  }
  state.counters["rss_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}

BENCHMARK(BM_DecodeAacMp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePcmMov)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOpusWebm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHourPcmMov)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
