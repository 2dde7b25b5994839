// A segment read late in a platform-decoded stream that has no packet at time 0 (ten minutes of
// MP3 in FLV written as a stream, its sound starting 2 s in), against ffmpeg decoding the same
// file: the floor of a seek and one second's decode, and the whole file's decode, which a read
// from the start would cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_reader.h"

namespace {

constexpr int kSeconds = 600;
constexpr int64_t kLate = 540;  // seconds into the sound

// Made once with ffmpeg and kept in the temporary folder between runs. Its sound starts 2 s after
// its picture and it has no duration or index.
std::filesystem::path media() {
  const auto path = std::filesystem::temp_directory_path() / "qvl-bench-late-sound.flv";
  if (!std::filesystem::exists(path)) {
    const std::string tmp = path.string() + ".tmp";
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=gray:s=16x16:r=1:d=" + std::to_string(kSeconds + 2) +
        " -itsoffset 2 -f lavfi -i anoisesrc=d=" + std::to_string(kSeconds) +
        ":c=pink:r=44100:a=0.3 -map 0:v -map 1:a -c:v flv1 -c:a libmp3lame -b:a 64k -f flv pipe:1 > " + tmp +
        " && mv " + tmp + " " + path.string();
    if (std::system(command.c_str()) != 0) return {};
  }
  return path;
}

double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

void readSegmentAt(benchmark::State& state, int64_t seconds) {
  const auto path = media();
  if (path.empty()) return state.SkipWithError("cannot make the media");
  qvl::audio::AudioReader reader;
  if (!reader.open(path)) return state.SkipWithError(reader.error.c_str());
  const int64_t rate = reader.desc.sampleRate;
  std::vector<std::vector<float>> planes;
  for (auto _ : state) {
    if (reader.readSegment(seconds * rate, rate, planes, nullptr) != qvl::audio::kReadData)
      return state.SkipWithError(reader.error.c_str());
    benchmark::DoNotOptimize(planes.data());
  }
  state.counters["load"] = loadAverage();
}

// ffmpeg decoding the file's sound, with `before` and `after` its options around the input.
void ffmpeg(benchmark::State& state, const std::string& before, const std::string& after) {
  const auto path = media();
  if (path.empty()) return state.SkipWithError("cannot make the media");
  const std::string command =
      "ffmpeg -nostdin -loglevel error " + before + " -i " + path.string() + " " + after + " -map 0:a -f null -";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
  state.counters["load"] = loadAverage();
}

void BM_SegmentLate(benchmark::State& state) { readSegmentAt(state, kLate); }
void BM_SegmentEarly(benchmark::State& state) { readSegmentAt(state, 10); }
// Floors: ffmpeg seeking to the same place and decoding one second; ffmpeg decoding it all.
void BM_FfmpegSeekOneSecond(benchmark::State& state) { ffmpeg(state, "-ss " + std::to_string(kLate + 2), "-t 1"); }
void BM_FfmpegWholeFile(benchmark::State& state) { ffmpeg(state, "", ""); }

BENCHMARK(BM_SegmentLate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentEarly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegSeekOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegWholeFile)->Unit(benchmark::kMillisecond);

}  // namespace
