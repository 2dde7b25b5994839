// The MP4 reader on long files: the top-level walk over a 5 GB movie (sparse: its media data is
// never read) and a one-hour 48 kHz PCM movie parsed and walked packet by packet, with the peak
// resident memory of that walk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/mp4/mp4_reader.h"
#include "media/mp4/packet_iterator.h"

namespace {

namespace fs = std::filesystem;
using qvl::media::mp4::Movie;

// Made on first use, removed at exit: the generated movies are large.
struct BenchDir {
  fs::path path = fs::temp_directory_path() / "qvl-mp4-bench";
  BenchDir() { fs::create_directories(path); }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

fs::path benchDir() {
  static const BenchDir dir;
  return dir.path;
}

void putBe(std::ofstream& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.put(static_cast<char>(v >> (8 * i)));
}

// ftyp, a 5 GB mdat with a 64-bit size (a hole on disk), then a movie box with its header only.
fs::path sparseMovie() {
  const fs::path path = benchDir() / "sparse-5gb.mov";
  if (fs::exists(path)) return path;
  const uint64_t mdat = 5'000'000'000;
  std::ofstream out(path, std::ios::binary);
  putBe(out, 20, 4);
  out << "ftypqt  ";
  putBe(out, 0x200, 4);
  out << "qt  ";
  putBe(out, 1, 4);
  out << "mdat";
  putBe(out, mdat, 8);
  out.seekp(static_cast<std::streamoff>(20 + mdat));
  putBe(out, 8 + 108, 4);
  out << "moov";
  putBe(out, 108, 4);
  out << "mvhd";
  putBe(out, 0, 12);
  putBe(out, 600, 4);  // timescale
  putBe(out, 0, 84);
  return path;
}

void BM_TopLevelWalkSparse5GB(benchmark::State& state) {
  const fs::path path = sparseMovie();
  for (auto _ : state) {
    const Movie movie = qvl::media::mp4::parse(path);
    if (!movie.ok) state.SkipWithError(movie.error.c_str());
    benchmark::DoNotOptimize(movie.timescale);
  }
}
BENCHMARK(BM_TopLevelWalkSparse5GB)->Unit(benchmark::kMillisecond);

// ftyp, a small mdat, a million empty free boxes (8 bytes each) at the top level, then the movie.
fs::path tinyBoxesMovie() {
  const fs::path path = benchDir() / "million-boxes.mp4";
  if (fs::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  putBe(out, 16, 4);
  out << "ftypisom";
  putBe(out, 0x200, 4);
  putBe(out, 16, 4);
  out << "mdat";
  putBe(out, 0, 8);
  for (int i = 0; i < 1'000'000; ++i) {
    putBe(out, 8, 4);
    out << "free";
  }
  putBe(out, 8 + 108, 4);
  out << "moov";
  putBe(out, 108, 4);
  out << "mvhd";
  putBe(out, 0, 12);
  putBe(out, 600, 4);  // timescale
  putBe(out, 0, 84);
  return path;
}

void BM_TopLevelWalkMillionBoxes(benchmark::State& state) {
  const fs::path path = tinyBoxesMovie();
  for (auto _ : state) benchmark::DoNotOptimize(qvl::media::mp4::parse(path));
}
BENCHMARK(BM_TopLevelWalkMillionBoxes)->Unit(benchmark::kMillisecond);

// One hour of stereo 16-bit PCM at 48 kHz as ffmpeg writes it to QuickTime (about 690 MB).
fs::path pcmHourMovie() {
  const fs::path path = benchDir() / "pcm-1h.mov";
  if (fs::exists(path)) return path;
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=48000:cl=stereo -t 3600 "
      "-c:a pcm_s16le -f mov '" +
      (benchDir() / "tmp.mov").string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(benchDir() / "tmp.mov", path);
  return path;
}

// Peak resident set in bytes since the last reset.
long peakResident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) * 1024;
  return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_OneHourPcmParseAndPackets(benchmark::State& state) {
  const fs::path path = pcmHourMovie();
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the movie");
    return;
  }
  resetPeakResident();
  uint64_t packets = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    const Movie movie = qvl::media::mp4::parse(path);
    packets = bytes = 0;
    for (const auto& track : movie.tracks) {
      qvl::media::mp4::PacketIterator it(movie, track, true);
      for (qvl::media::mp4::Packet p; it.next(p); ++packets) bytes += p.size;
    }
  }
  state.counters["packets"] = static_cast<double>(packets);
  state.counters["MB_of_audio"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_resident_MB"] = static_cast<double>(peakResident()) / 1e6;
}
BENCHMARK(BM_OneHourPcmParseAndPackets)->Unit(benchmark::kMillisecond);

}  // namespace
