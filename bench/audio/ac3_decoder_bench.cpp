// Decoding speed of the engine's own AC-3 and E-AC-3 decoder on 5.1 streams made by ffmpeg and on
// a constructed one coded with the adaptive hybrid transform.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "audio/ac3/ac3_decoder.h"
#include "support/eac3_aht_writer.h"

namespace {

// Ten seconds of 5.1 with a different tone and some noise per channel.
std::vector<uint8_t> encode(const char* codec, const char* rate) {
  // The process id keeps two benchmark processes running at once from writing the same file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("qvl-ac3-bench-" + std::string(codec) + "-" + std::to_string(::getpid()));
  // One expression for each channel, separated by "|". The fourth, a plain 60 Hz tone without
  // noise, falls on the LFE channel of 5.1. The codec's name serves as the output format too,
  // which gives a bare stream of syncframes.
  const std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"aevalsrc="
      "0.3*sin(2*PI*300*t)+0.02*random(0)|0.3*sin(2*PI*500*t)+0.02*random(1)|"
      "0.3*sin(2*PI*700*t)+0.02*random(2)|0.3*sin(2*PI*60*t)|"
      "0.3*sin(2*PI*900*t)+0.02*random(3)|0.3*sin(2*PI*1100*t)+0.02*random(4):s=48000:d=10\" "
      "-channel_layout 5.1 -c:a " +
      std::string(codec) + " -b:a " + rate + " -f " + codec + " " + path.string();
  // A failed or absent ffmpeg yields an empty stream, which split() turns into no frames and
  // decodeStream() reports as skipped.
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

// Syncframe sizes from the headers (48 kHz streams only).
size_t frameBytes(const uint8_t* h) {
  // An AC-3 frame holds 1,536 samples, 32 ms at 48 kHz, so its size in bytes is four times the
  // rate in kbit/s: 448 gives 1,792. Two neighbouring size codes share each rate, hence the
  // division by 2; codes from 38 up have no entry and return 0.
  static const int kKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
  // A stream id above 10 marks E-AC-3, whose header gives the size directly as 16-bit words less
  // one: 767 means 1,536 bytes.
  if ((h[5] >> 3) > 10) return 2 * ((((h[2] & 7u) << 8) | h[3]) + 1);
  return (h[4] & 0x3F) < 38 ? 4u * kKbps[(h[4] & 0x3F) / 2] : 0;
}

// Returns offset and size of each frame by stepping from header to header. It stops at an unknown
// size, which would otherwise loop for ever, and at a frame cut off by the end of the stream.
std::vector<std::pair<size_t, size_t>> split(const std::vector<uint8_t>& b) {
  std::vector<std::pair<size_t, size_t>> frames;
  for (size_t at = 0; at + 7 <= b.size();) {
    const size_t n = frameBytes(b.data() + at);
    if (n == 0 || at + n > b.size()) break;
    frames.emplace_back(at, n);
    at += n;
  }
  return frames;
}

void decodeFrames(benchmark::State& state, const std::vector<uint8_t>& stream,
                  const std::vector<std::pair<size_t, size_t>>& frames) {
  qvl::audio::detail::CodecParams params;
  params.channels = 6;
  std::string err;
  auto decoder = qvl::audio::detail::makeAc3Decoder(params, err);
  std::vector<std::vector<float>> planes(6);
  // Room for a full frame in each channel, made before counting starts. clear() keeps that
  // capacity, so growth of the output is not charged to the decoder.
  for (auto& p : planes) p.reserve(1536);
  size_t samples = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const uint64_t before = qvl::bench::threadAllocations();
    for (const auto& [at, size] : frames) {
      for (auto& p : planes) p.clear();
      decoder->decode(stream.data() + at, size, planes);
      // Counts one channel only, so that samples / 48000 is playing time and not six times as
      // much.
      samples += planes[0].size();
    }
    allocations += qvl::bench::threadAllocations() - before;
    benchmark::DoNotOptimize(planes[0].data());
  }
  // Seconds of sound decoded per second of measured time: ten seconds decoded in 50 ms show as
  // 200.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(samples) / 48000.0, benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(frames.size() * state.iterations());
}

void decodeStream(benchmark::State& state, const char* codec, const char* rate) {
  const auto stream = encode(codec, rate);
  const auto frames = split(stream);
  if (frames.empty()) {
    state.SkipWithError("ffmpeg could not make the stream");
    return;
  }
  decodeFrames(state, stream, frames);
}

// Ten seconds of 3/2 + LFE in which every channel is coded with the adaptive hybrid transform
// (ffmpeg's encoder never uses it): all gain modes, vector and scalar mantissas, large ones too.
void decodeAhtStream(benchmark::State& state) {
  std::vector<uint8_t> stream;
  std::vector<std::pair<size_t, size_t>> frames;
  // 313 frames of 1,536 samples are 10.016 s; 312 would fall just short of ten. The seed changes
  // with each frame but starts at 1 on every run, so the stream varies inside and is the same each
  // time.
  for (uint32_t seed = 1; frames.size() < 313; ++seed) {
    qvl::test::AhtFrameSpec spec{7, true, {{30, 3}, {30, 1}, {30, 2}, {24, 3}, {24, 0}}, 18, 4, seed};
    const auto frame = qvl::test::writeAhtFrame(spec).bytes;
    if (frame.empty()) {
      state.SkipWithError("the constructed frame does not fit");
      return;
    }
    // The offset must be noted before the bytes are appended, while the stream's size is still
    // where this frame begins.
    frames.emplace_back(stream.size(), frame.size());
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  decodeFrames(state, stream, frames);
}

void BM_Ac3FiveOne448k(benchmark::State& state) { decodeStream(state, "ac3", "448k"); }
void BM_Eac3FiveOne384k(benchmark::State& state) { decodeStream(state, "eac3", "384k"); }
void BM_Eac3AhtFiveOne(benchmark::State& state) { decodeAhtStream(state); }

BENCHMARK(BM_Ac3FiveOne448k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eac3FiveOne384k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eac3AhtFiveOne)->Unit(benchmark::kMillisecond);

}  // namespace
