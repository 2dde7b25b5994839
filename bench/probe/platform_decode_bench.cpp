// Decoding speed of files read through the platform back end (one core): a minute of MP3 and
// of ADTS AAC, opened, length-counted and decoded to the end.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/detail/platform_file_decoder.h"

namespace {

// Encodes anew at every call, with -y replacing a file left under the same name. An empty path
// means ffmpeg failed.
std::filesystem::path encode(const std::string& name, const std::string& codec) {
  const auto path =
      std::filesystem::temp_directory_path() / ("qvl-bench-platform-" + std::to_string(::getpid()) + "-" + name);
  // The bar separates the left and right channels: 440 Hz and 660 Hz, each with a little noise.
  // The inner double quotes keep the shell from reading the bar and brackets as its own syntax.
  const std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
      "\"aevalsrc=0.3*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*660*t)+0.05*random(1):s=44100:d=60\" " +
      codec + " '" + path.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return path;
}

void decodeFile(benchmark::State& state, const std::string& name, const std::string& codec) {
  const auto path = encode(name, codec);
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    qvl::audio::AudioStreamDesc desc;
    std::string err;
    // A decoder is read to its end once, so each iteration opens a new one and the opening counts
    // in the time.
    auto decoder = qvl::audio::detail::openPlatform(path, -1, desc, err);
    if (!decoder) {
      state.SkipWithError(err.c_str());
      break;
    }
    qvl::audio::detail::DecodedBlock block;
    int64_t samples = 0;
    while (decoder->next(block, nullptr) == qvl::audio::kReadData) samples += block.frames;
    // About 2,646,000 frames at 44,100 Hz add 60 s for each iteration.
    seconds += static_cast<double>(samples) / desc.sampleRate;
    benchmark::DoNotOptimize(block.planes.data());
  }
  // The rate form divides by the elapsed time: 600 s of sound decoded in 2 s shows as 300.
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  // Reached after a failed opening too, since that path breaks out of the loop instead of
  // returning.
  std::filesystem::remove(path);
}

void BM_PlatformMp3Stereo(benchmark::State& s) { decodeFile(s, "a.mp3", "-c:a libmp3lame -b:a 192k -f mp3"); }
void BM_PlatformAdtsStereo(benchmark::State& s) { decodeFile(s, "a.aac", "-c:a aac -b:a 192k -f adts"); }

BENCHMARK(BM_PlatformMp3Stereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlatformAdtsStereo)->Unit(benchmark::kMillisecond);

}  // namespace
