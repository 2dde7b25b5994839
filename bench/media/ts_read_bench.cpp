// Opening a multi-gigabyte camera file must touch only its head and tail, and a seek only a
// logarithmic number of small probes. The files are sparse: only the written packets take space.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/ts/audio_frame_reader.h"
#include "media/ts/ts_file.h"

namespace {

namespace ts = qvl::media::ts;

constexpr int kPid = 0x101;
constexpr uint64_t kPacket = 188;

// Bytes and read calls this process has made, from the kernel's own accounting.
struct IoCount {
  uint64_t bytes = 0;
  uint64_t calls = 0;
};

IoCount ioCount() {
  std::ifstream in("/proc/self/io");
  IoCount io;
  std::string key;
  uint64_t value = 0;
  while (in >> key >> value) {
    if (key == "rchar:") io.bytes = value;
    if (key == "syscr:") io.calls = value;
  }
  return io;
}

void put(std::vector<uint8_t>& p, std::initializer_list<int> bytes) {
  for (int b : bytes) p.push_back(static_cast<uint8_t>(b));
}

// One 188-byte packet; a short payload is padded with adaptation-field stuffing.
std::vector<uint8_t> packet(int pid, bool unitStart, const std::vector<uint8_t>& payload, int& cc) {
  std::vector<uint8_t> p;
  put(p, {0x47, (unitStart ? 0x40 : 0) | (pid >> 8), pid & 0xFF});
  const size_t n = std::min<size_t>(payload.size(), 184);
  if (n == 184) {
    put(p, {0x10 | (cc++ & 15)});
  } else {
    put(p, {0x30 | (cc++ & 15), static_cast<int>(183 - n)});
    if (n < 183) {
      p.push_back(0);
      p.insert(p.end(), 182 - n, 0xFF);
    }
  }
  p.insert(p.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
  return p;
}

// A PES start carrying one 160-byte ADTS frame (LC, 48 kHz, stereo) at the given PTS.
std::vector<uint8_t> audioPes(int64_t pts, int& cc) {
  std::vector<uint8_t> es;
  put(es, {0, 0, 1, 0xC0, 0, 0, 0x80, 0x80, 5});
  put(es, {static_cast<int>(0x21 | ((pts >> 29) & 0x0E)), static_cast<int>((pts >> 22) & 0xFF),
           static_cast<int>(((pts >> 14) & 0xFE) | 1), static_cast<int>((pts >> 7) & 0xFF),
           static_cast<int>(((pts << 1) & 0xFE) | 1)});
  const int length = 160;
  put(es, {0xFF, 0xF1, 0x4C, 0x80 | (length >> 11), (length >> 3) & 0xFF, ((length & 7) << 5) | 0x1F, 0xFC});
  es.resize(14 + length, 0x11);  // PES header with PTS, then the whole frame
  return packet(kPid, true, es, cc);
}

std::vector<uint8_t> programTables(int& cc) {
  std::vector<uint8_t> pat, pmt;
  put(pat, {0, 0x00, 0xB0, 13, 0, 1, 0xC1, 0, 0, 0, 1, 0xF0, 0x00, 0, 0, 0, 0});
  put(pmt, {0, 0x02, 0xB0, 18, 0, 1, 0xC1, 0, 0, 0xE1, 0x01, 0xF0, 0, 0x0F, 0xE1, 0x01, 0xF0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> out = packet(0, true, pat, cc);
  const std::vector<uint8_t> second = packet(0x1000, true, pmt, cc);
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// A sparse transport stream of `size` bytes: tables and a dense first second at the head, then
// one audio PES start every `spacing` bytes, 1920 ticks apart; the rest reads as zeros, which
// fail the packet checks like any damaged stretch would.
struct SparseTs {
  std::filesystem::path path;
  int64_t firstPts = 900000;
  int64_t lastPts = 0;

  SparseTs(uint64_t size, uint64_t spacing) {
    path = std::filesystem::temp_directory_path() / ("qvl-bench-ts-" + std::to_string(::getpid()) + ".ts");
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    int cc = 0, tcc = 0;
    std::vector<uint8_t> head = programTables(tcc);
    int64_t pts = firstPts;
    for (int i = 0; i < 50; ++i, pts += 1920) {
      const std::vector<uint8_t> p = audioPes(pts, cc);
      head.insert(head.end(), p.begin(), p.end());
    }
    (void)!::pwrite(fd, head.data(), head.size(), 0);
    const uint64_t packets = size / kPacket;
    const uint64_t step = spacing / kPacket;
    for (uint64_t k = step; k < packets; k += step, pts += 1920) {
      const std::vector<uint8_t> p = audioPes(pts, cc);
      (void)!::pwrite(fd, p.data(), p.size(), static_cast<off_t>(k * kPacket));
      lastPts = pts;
    }
    (void)!::ftruncate(fd, static_cast<off_t>(packets * kPacket));
    ::close(fd);
  }
  ~SparseTs() { std::filesystem::remove(path); }
};

constexpr uint64_t kGiB = uint64_t{1} << 30;

void BM_ReadMultiGigabyte(benchmark::State& state) {
  const SparseTs file(static_cast<uint64_t>(state.range(0)) * kGiB, 1 << 20);
  IoCount before = ioCount();
  for (auto _ : state) {
    const ts::File f = ts::read(file.path);
    if (!f.ok || f.streams.at(0).lastPts != file.lastPts) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(f);
  }
  const IoCount after = ioCount();
  state.counters["GiB"] = static_cast<double>(state.range(0));
  state.counters["bytes_read"] = static_cast<double>(after.bytes - before.bytes) / state.iterations();
  state.counters["read_calls"] = static_cast<double>(after.calls - before.calls) / state.iterations();
}
BENCHMARK(BM_ReadMultiGigabyte)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SeekMultiGigabyte(benchmark::State& state) {
  const SparseTs file(static_cast<uint64_t>(state.range(0)) * kGiB, state.range(1));
  const ts::File f = ts::read(file.path);
  ts::AudioFrameReader reader(file.path, f, kPid);
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> target(file.firstPts, file.lastPts);
  ts::AudioFrameReader::Frame frame;
  const IoCount before = ioCount();
  for (auto _ : state) {
    reader.seek(target(random));
    if (!reader.next(frame)) state.SkipWithError("no frame after seek");
  }
  const IoCount after = ioCount();
  const double packets = static_cast<double>(f.fileSize / kPacket);
  state.counters["GiB"] = static_cast<double>(state.range(0));
  state.counters["log2_packets_64"] = std::log2(packets / 64);
  state.counters["bytes_read"] = static_cast<double>(after.bytes - before.bytes) / state.iterations();
  state.counters["read_calls"] = static_cast<double>(after.calls - before.calls) / state.iterations();
}
// PES starts every 1 MiB, and every 16 KiB (closer to a real audio stream; each written
// packet takes a disk block, so that file is kept to 1 GiB).
BENCHMARK(BM_SeekMultiGigabyte)
    ->Args({4, 1 << 20})
    ->Args({16, 1 << 20})
    ->Args({1, 16384})
    ->Unit(benchmark::kMicrosecond);

// Frames per second through the whole reader over a dense, fully written stream.
void BM_FrameReaderThroughput(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qvl-bench-dense-" + std::to_string(::getpid()) + ".ts");
  {
    std::ofstream out(path, std::ios::binary);
    int cc = 0, tcc = 0;
    const std::vector<uint8_t> tables = programTables(tcc);
    out.write(reinterpret_cast<const char*>(tables.data()), static_cast<std::streamsize>(tables.size()));
    int64_t pts = 900000;
    for (int i = 0; i < 200000; ++i, pts += 1920) {
      const std::vector<uint8_t> p = audioPes(pts, cc);
      out.write(reinterpret_cast<const char*>(p.data()), static_cast<std::streamsize>(p.size()));
    }
  }
  const ts::File f = ts::read(path);
  int64_t frames = 0;
  for (auto _ : state) {
    ts::AudioFrameReader reader(path, f, kPid);
    ts::AudioFrameReader::Frame frame;
    while (reader.next(frame)) ++frames;
  }
  state.SetItemsProcessed(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_FrameReaderThroughput)->Unit(benchmark::kMillisecond);

}  // namespace
