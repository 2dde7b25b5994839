// The analysis road of a recorder file, and random segment reads of a long one.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audio/analysis_stream.h"
#include "audio/audio_reader.h"
#include "audio/stream_resampler.h"

namespace {

// A 48 kHz 16-bit WAV: `noiseSeconds` of noise written out, the rest left as a sparse hole (zeros
// on reading, nothing on disk).
std::filesystem::path wave48k(const std::string& name, int channels, int64_t seconds, int64_t noiseSeconds) {
  const auto path =
      std::filesystem::temp_directory_path() / ("qvl-bench-" + name + "-" + std::to_string(::getpid()) + ".wav");
  const uint64_t frameBytes = 2 * static_cast<uint64_t>(channels);
  const uint64_t dataBytes = static_cast<uint64_t>(seconds) * 48000 * frameBytes;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto le = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  out.write("RIFF", 4), le(36 + dataBytes, 4), out.write("WAVE", 4);
  out.write("fmt ", 4), le(16, 4), le(1, 2), le(channels, 2), le(48000, 4), le(48000 * frameBytes, 4);
  le(frameBytes, 2), le(16, 2);
  out.write("data", 4), le(dataBytes, 4);
  std::mt19937 random(7);
  std::vector<char> second(48000 * frameBytes);
  for (int64_t s = 0; s < noiseSeconds; ++s) {
    for (char& b : second) b = static_cast<char>(random() >> 3);  // quiet enough never to clip a mix
    out.write(second.data(), static_cast<std::streamsize>(second.size()));
  }
  out.close();
  std::filesystem::resize_file(path, 44 + dataBytes);
  return path;
}

double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Reads the whole analysis stream of a file; the samples delivered, or -1 with the state failed.
int64_t analyseAll(const std::filesystem::path& path, const qvl::audio::AnalysisOptions& options,
                   benchmark::State& state) {
  qvl::audio::AnalysisStream stream;
  if (!stream.open(path, options)) {
    state.SkipWithError(stream.error.c_str());
    return -1;
  }
  std::vector<float> block;
  while (stream.read(block, nullptr) == qvl::audio::kReadData) benchmark::DoNotOptimize(block.data());
  return stream.delivered;
}

// 48 kHz stereo WAV to 8 kHz mono analysis samples: the road of every recorder file.
void BM_AnalysisOfStereoWav(benchmark::State& state) {
  const int64_t seconds = state.range(0);
  const auto path = wave48k("analysis", 2, seconds, seconds);
  qvl::audio::AnalysisOptions options;
  options.mode = qvl::audio::ChannelMode::sources;
  options.sources = {{0, 0, 1.0f}, {0, 1, 1.0f}};
  const double rssBefore = peakRssMb();
  int64_t samples = 0;
  for (auto _ : state) {
    if ((samples = analyseAll(path, options, state)) < 0) break;
  }
  std::filesystem::remove(path);
  state.counters["out_samples"] = static_cast<double>(samples);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_growth_MB"] = peakRssMb() - rssBefore;
}
BENCHMARK(BM_AnalysisOfStereoWav)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same road through a one-hour file that is silent after its first minute (the resampler's
// silent stretches), to show that memory does not grow with length.
void BM_AnalysisOfHourLongWav(benchmark::State& state) {
  const auto path = wave48k("analysis-hour", 2, 3600, 60);
  qvl::audio::AnalysisOptions options;
  options.mode = qvl::audio::ChannelMode::mix;
  const double rssBefore = peakRssMb();
  for (auto _ : state) {
    if (analyseAll(path, options, state) < 0) break;
  }
  std::filesystem::remove(path);
  state.counters["x_realtime"] = benchmark::Counter(3600.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_growth_MB"] = peakRssMb() - rssBefore;
}
BENCHMARK(BM_AnalysisOfHourLongWav)->Unit(benchmark::kMillisecond)->Iterations(1);

// The resampler alone, 48 kHz to 8 kHz, per second of input.
void BM_StreamResampler48kTo8k(benchmark::State& state) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> second(48000);
  for (float& x : second) x = noise(random);
  qvl::audio::StreamResampler r(48000, 8000, 0.92, 64);
  qvl::SampleQueue out;
  for (auto _ : state) {
    r.input.push(second.data(), second.size());
    r.produce(out);
    out.clear();
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamResampler48kTo8k);

// Random segment reads of a one-hour 48 kHz stereo WAV (sparse, so from the page cache).
// length 1 is the pure cost of a read beyond its segment: the seek, the pre-roll, the first block.
void BM_SegmentReadOfHourLongWav(benchmark::State& state) {
  const int64_t length = state.range(0);
  const auto path = wave48k("segments", 2, 3600, 0);
  qvl::audio::AudioReader reader;
  if (!reader.open(path)) {
    state.SkipWithError(reader.error.c_str());
    return;
  }
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int64_t> where(0, 3600LL * 48000 - length);
  std::vector<std::vector<float>> planes;
  for (auto _ : state) {
    if (reader.readSegment(where(random), length, planes, nullptr) != qvl::audio::kReadData) {
      state.SkipWithError(reader.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(planes.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SegmentReadOfHourLongWav)->Arg(1)->Arg(96000)->Unit(benchmark::kMicrosecond);

}  // namespace
