#pragma once

// RIFF/WAVE in memory: the reader for the audition files the engine renders, and the writer of the
// one layout (mono, 16-bit integer PCM) that the shell's own sounds are synthesised in.
// Plain C++ on purpose: it reads outside bytes and is fuzzed without Qt.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvl::shell {

enum class SampleFormat { UInt8, Int16, Int32, Float32 };

struct WaveAudio {
  int sampleRate = 0;
  int channels = 0;
  SampleFormat format = SampleFormat::Int16;
  std::vector<uint8_t> pcm;  // interleaved whole frames; 24-bit input is widened to Int32
};

struct WaveRead {
  std::optional<WaveAudio> audio;
  std::string error;  // set when audio is empty
};

// Accepts integer PCM of 8, 16, 24 or 32 bits and 32-bit float, plain or extensible. A data chunk
// longer than the bytes present is cut to what is there; every size is checked against the input.
WaveRead readWave(std::span<const uint8_t> bytes);

// A complete 44-byte-header file: mono, 16-bit, little-endian.
std::vector<uint8_t> monoWave16(int sampleRate, const std::vector<int16_t>& samples);

}  // namespace qvl::shell
