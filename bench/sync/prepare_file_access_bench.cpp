// What one prepare (no feature cache) costs a file: how often it is opened and how many bytes
// are read for each byte it has, per container, on a minute of camera-like media (a small picture
// and stereo sound) made once with ffmpeg and kept in the temporary folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/logger.h"
#include "support/file_access_count.h"
#include "sync/sync_engine.h"

namespace {

namespace fs = std::filesystem;

fs::path mediaFile(const std::string& name, const std::string& args) {
  const fs::path dir = fs::temp_directory_path() / "qvl-bench-file-access-v1";
  const fs::path file = dir / name;
  if (fs::exists(file)) return file;
  fs::create_directories(dir);
  const std::string sound =
      "-f lavfi -i anoisesrc=color=pink:r=48000:a=0.1:d=60 "
      "-f lavfi -i \"aevalsrc=0.2*sin(2*PI*(300+200*sin(t/3))*t):s=48000:d=60\" ";
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -y "
      "-f lavfi -i testsrc=size=160x120:rate=25:duration=60 " +
      sound + args + " \"" + (dir / ("tmp." + name)).string() + "\"";
  if (std::system(command.c_str()) != 0) return {};
  fs::rename(dir / ("tmp." + name), file);
  return file;
}

void prepareOnce(benchmark::State& state, const std::string& name, const std::string& args) {
  qvl::Logger::instance().setConsoleEnabled(false);
  const fs::path file = mediaFile(name, args);
  if (file.empty()) {
    state.SkipWithError("could not make the input with ffmpeg");
    return;
  }
  const qvl::sync::SyncEngine engine(qvl::sync::SyncOptions{});
  int opens = 0;
  double bytes = 0;
  for (auto _ : state) {
    qvl::test::FileAccessCount count(file);
    const qvl::sync::PrepareResult prepared = engine.prepare(file, nullptr, {});
    if (!prepared.ok) state.SkipWithError(prepared.error.c_str());
    opens = count.opens();
    bytes = static_cast<double>(count.bytesRead());
  }
  state.counters["opens"] = opens;
  state.counters["read_per_byte"] = bytes / static_cast<double>(fs::file_size(file));
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

const std::string kStereo =
    "-filter_complex \"[1][2]amerge=inputs=2[a]\" -map 0:v -map \"[a]\" -c:v libx264 -preset ultrafast ";

void BM_PrepareWav(benchmark::State& s) {
  prepareOnce(s, "take.wav", "-filter_complex \"[1][2]amerge=inputs=2[a]\" -map \"[a]\" -c:a pcm_s16le");
}
void BM_PrepareMp4(benchmark::State& s) { prepareOnce(s, "take.mp4", kStereo + "-c:a aac -b:a 128k"); }
void BM_PrepareMov(benchmark::State& s) { prepareOnce(s, "take.mov", kStereo + "-c:a pcm_s16le"); }
void BM_PrepareMkv(benchmark::State& s) { prepareOnce(s, "take.mkv", kStereo + "-c:a aac -b:a 128k"); }
void BM_PrepareTs(benchmark::State& s) { prepareOnce(s, "take.ts", kStereo + "-c:a mp2 -b:a 192k -f mpegts"); }
void BM_PrepareM2ts(benchmark::State& s) {
  prepareOnce(s, "take.m2ts", kStereo + "-c:a ac3 -b:a 192k -mpegts_m2ts_mode 1 -f mpegts");
}
// Two mono tracks, as cameras write MXF.
void BM_PrepareMxf(benchmark::State& s) {
  prepareOnce(s, "take.mxf", "-map 0:v -map 1:a -map 2:a -c:v mpeg2video -q:v 10 -c:a pcm_s24le -f mxf");
}

}  // namespace

BENCHMARK(BM_PrepareWav)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareMp4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareMov)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareMkv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareTs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareM2ts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareMxf)->Unit(benchmark::kMillisecond)->Iterations(3);
