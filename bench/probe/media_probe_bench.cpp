// Probing files of every kind the probe reads, warm: time per probe and the bytes it reads. The
// 10 s and 10 min versions of the MP4, Matroska and transport-stream files show whether the
// bytes read grow with the file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/logger.h"
#include "media/probe/media_probe.h"
#include "support/process_io.h"

namespace {

// The files live for the whole run in one folder, removed at exit.
struct Folder {
  // The process id in the name keeps two runs at the same time out of each other's files, so one
  // run's clean-up can't delete what the other is still probing.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qvl-bench-probe-" + std::to_string(::getpid()));
  Folder() {
    std::filesystem::create_directories(path);
    // Nothing here turns console logging back on, so it stays off for every benchmark in the
    // process that runs after the first file is asked for.
    qvl::Logger::instance().setConsoleEnabled(false);
  }
  ~Folder() {
    // The error_code form reports a failed removal through ec. The throwing form would end the
    // process here, because destructors are noexcept by default.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& folder() {
  // The static is built at the first call and destroyed at normal exit, so the folder outlasts
  // every benchmark that uses it and the returned reference stays valid until then.
  static const Folder dir;
  return dir.path;
}

// Picture and sound of `seconds`, encoded by ffmpeg with the given output options.
std::string avSource(int seconds) {
  const std::string d = std::to_string(seconds);
  // Two separate inputs, picture first and tone second. With seconds = 10 that is 250 frames at 25
  // fps and 480,000 samples at 48 kHz.
  return "-f lavfi -i testsrc=size=160x120:rate=25:duration=" + d + " -f lavfi -i sine=f=440:r=48000:d=" + d;
}
std::string soundSource(int seconds) { return "-f lavfi -i sine=f=440:r=44100:d=" + std::to_string(seconds); }

// Returns the path of the file, encoding it at the first request, or an empty path when ffmpeg
// fails. The benchmark library may call a benchmark function several times while it settles the
// iteration count, and the later calls find the file already there. The name alone decides reuse,
// so two different sets of arguments need two different names.
std::filesystem::path make(const std::string& name, const std::string& args) {
  const auto path = folder() / name;
  if (std::filesystem::exists(path)) return path;
  // The arguments stand before the output path because ffmpeg applies options to the file that
  // follows them. The quotes keep a temporary path with spaces in one piece.
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " '" + path.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return path;
}

void probeFile(benchmark::State& state, const std::string& name, const std::string& args) {
  const auto path = make(name, args);
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  qvl::media::MediaProbe::probe(path);  // warm the page cache
  // Overwritten by each iteration, so the counter reports the bytes of the last probe and not a
  // sum that would grow with the iteration count.
  uint64_t bytes = 0;
  for (auto _ : state) {
    // The count is a running total for the process, so one probe's share is the difference between
    // the readings on either side of it.
    const uint64_t before = qvl::test::bytesReadByProcess();
    const qvl::media::MediaInfo info = qvl::media::MediaProbe::probe(path);
    bytes = qvl::test::bytesReadByProcess() - before;
    if (info.status != qvl::media::ProbeStatus::ok) state.SkipWithError(info.error.c_str());
    benchmark::DoNotOptimize(info);
  }
  state.counters["bytes_read"] = static_cast<double>(bytes);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

// Starts with a space because it is joined straight onto the end of avSource's text; the option
// strings below do the same.
const std::string kH264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p";

void BM_ProbeMov10s(benchmark::State& s) {
  // PCM sound in place of AAC, and a start timecode, which ffmpeg stores in a track of its own in
  // a MOV file.
  probeFile(s, "av10.mov", avSource(10) + kH264 + " -c:a pcm_s16le -timecode 01:00:00:00 -f mov");
}
void BM_ProbeMp4_10s(benchmark::State& s) { probeFile(s, "av10.mp4", avSource(10) + kH264 + " -c:a aac -f mp4"); }
// The options match the 10 s version, so a difference in bytes_read between the two comes from the
// length: 600 s against 10 s, sixty times the material.
void BM_ProbeMp4_10min(benchmark::State& s) { probeFile(s, "av600.mp4", avSource(600) + kH264 + " -c:a aac -f mp4"); }
void BM_ProbeMkv10s(benchmark::State& s) { probeFile(s, "av10.mkv", avSource(10) + kH264 + " -c:a aac -f matroska"); }
void BM_ProbeMkv10min(benchmark::State& s) {
  probeFile(s, "av600.mkv", avSource(600) + kH264 + " -c:a aac -f matroska");
}
void BM_ProbeWebmOpus10s(benchmark::State& s) { probeFile(s, "a10.webm", soundSource(10) + " -c:a libopus -f webm"); }
void BM_ProbeTs10s(benchmark::State& s) { probeFile(s, "av10.ts", avSource(10) + kH264 + " -c:a ac3 -f mpegts"); }
void BM_ProbeTs10min(benchmark::State& s) { probeFile(s, "av600.ts", avSource(600) + kH264 + " -c:a ac3 -f mpegts"); }
void BM_ProbeMxf10s(benchmark::State& s) {
  probeFile(s, "av10.mxf", avSource(10) + " -c:v mpeg2video -c:a pcm_s24le -timecode 10:00:00:00 -f mxf");
}
void BM_ProbeWav10s(benchmark::State& s) {
  // write_bext adds the Broadcast Wave chunk, so this header holds more than a plain WAVE file's.
  probeFile(s, "a10.wav", soundSource(10) + " -c:a pcm_s24le -write_bext 1 -f wav");
}
// No codec is named, so ffmpeg takes its default for AIFF.
void BM_ProbeAiff10s(benchmark::State& s) { probeFile(s, "a10.aiff", soundSource(10) + " -f aiff"); }
void BM_ProbeAvi10s(benchmark::State& s) {
  probeFile(s, "av10.avi", avSource(10) + " -c:v mpeg4 -c:a pcm_s16le -f avi");
}
void BM_ProbeMpg10s(benchmark::State& s) {
  // The vob format gives an MPEG program stream, a different layout from the transport streams
  // above.
  probeFile(s, "av10.mpg", avSource(10) + " -c:v mpeg2video -c:a mp2 -f vob");
}
void BM_ProbeMp3_10s(benchmark::State& s) { probeFile(s, "a10.mp3", soundSource(10) + " -c:a libmp3lame -f mp3"); }
void BM_ProbeAdts10s(benchmark::State& s) { probeFile(s, "a10.aac", soundSource(10) + " -c:a aac -f adts"); }
void BM_ProbeFlac10s(benchmark::State& s) { probeFile(s, "a10.flac", soundSource(10) + " -c:a flac -f flac"); }

// Encoding and the warming probe run before the timed loop, so the times below are for probing
// alone, even where ffmpeg needs far longer to make the file.
BENCHMARK(BM_ProbeMov10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeMp4_10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeMp4_10min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeMkv10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeMkv10min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeWebmOpus10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeTs10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeTs10min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeMxf10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeWav10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeAiff10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeAvi10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeMpg10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeMp3_10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeAdts10s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeFlac10s)->Unit(benchmark::kMillisecond);

}  // namespace
