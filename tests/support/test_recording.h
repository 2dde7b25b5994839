#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

#include "support/wave_builder.h"

namespace qvl::test {

// Two-pole resonator: a formant of a voice, or the colour of a hiss.
struct Resonator {
  double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
  void tune(double hz, double bandwidthHz, double rate) {
    const double r = std::exp(-std::numbers::pi * bandwidthHz / rate);
    a1 = 2 * r * std::cos(2 * std::numbers::pi * hz / rate);
    a2 = -r * r;
    gain = 1 - r;
  }
  double step(double x) {
    const double y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A deterministic recording of `seconds` at `rate`: speech-like phrases (a gliding glottal pulse
// train through three formants, with hissed consonants) over plucked-string melodies with pauses,
// and a faint noise floor. Different seeds give unrelated recordings.
inline std::vector<float> makeRecording(double seconds, int rate, uint32_t seed) {
  const auto total = static_cast<size_t>(seconds * rate);
  std::vector<float> out(total, 0.0f);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);

  // Voice: syllables of 0.08-0.35 s in phrases of 1-5 s, pauses between phrases.
  {
    Resonator f1, f2, f3, hiss;
    size_t i = static_cast<size_t>(unit(random) * rate);
    double phase = 0;
    while (i < total) {
      const size_t phraseEnd = std::min(total, i + static_cast<size_t>((1 + 4 * unit(random)) * rate));
      const double basePitch = 90 + 140 * unit(random);
      while (i < phraseEnd) {
        const auto length = static_cast<size_t>((0.08 + 0.27 * unit(random)) * rate);
        const bool voiced = unit(random) < 0.75;
        f1.tune(300 + 500 * unit(random), 80, rate);
        f2.tune(900 + 1500 * unit(random), 120, rate);
        f3.tune(2300 + 900 * unit(random), 200, rate);
        hiss.tune(3000 + 2000 * unit(random), 1500, rate);
        const double glide = (unit(random) - 0.5) * 0.6, level = 0.3 + 0.7 * unit(random);
        for (size_t k = 0; k < length && i < total; ++k, ++i) {
          const double x = static_cast<double>(k) / static_cast<double>(length);
          const double envelope = level * std::sin(std::numbers::pi * x);
          double v = 0;
          if (voiced) {
            phase += basePitch * (1 + glide * x) / rate;
            const double pulse = phase >= 1 ? (phase -= 1, 1.0) : 0.0;
            v = 6 * f1.step(pulse) + 5 * f2.step(pulse) + 3 * f3.step(pulse);
          } else {
            v = 0.8 * hiss.step(gauss(random));
          }
          out[i] += static_cast<float>(0.25 * envelope * v);
        }
      }
      i += static_cast<size_t>((0.2 + 1.2 * unit(random)) * rate);
    }
  }

  // Music: plucked strings (Karplus-Strong) in runs of notes with rests.
  {
    size_t i = static_cast<size_t>(2 * unit(random) * rate);
    while (i < total) {
      const size_t runEnd = std::min(total, i + static_cast<size_t>((2 + 6 * unit(random)) * rate));
      while (i < runEnd) {
        const double hz = 110 * std::pow(2.0, std::floor(unit(random) * 36) / 12);
        const auto period = std::max<size_t>(2, static_cast<size_t>(rate / hz));
        std::vector<double> line(period);
        for (double& v : line) v = unit(random) * 2 - 1;
        const auto length = static_cast<size_t>((0.15 + 0.5 * unit(random)) * rate);
        const double level = 0.1 + 0.15 * unit(random);
        for (size_t k = 0; k < length && i + k < total; ++k) {
          const size_t j = k % period;
          const double v = line[j];
          line[j] = 0.498 * (v + line[(j + 1) % period]);
          out[i + k] += static_cast<float>(level * v);
        }
        i += static_cast<size_t>((0.12 + 0.35 * unit(random)) * rate);
      }
      i += static_cast<size_t>((0.5 + 2.5 * unit(random)) * rate);
    }
  }

  for (float& v : out) v = std::clamp(v + static_cast<float>(0.0005 * gauss(random)), -1.0f, 1.0f);
  return out;
}

// Samples from..to (seconds) of a signal at `rate`.
inline std::vector<float> cut(const std::vector<float>& signal, int rate, double from, double to) {
  const auto a = std::min(signal.size(), static_cast<size_t>(std::llround(from * rate)));
  const auto b = std::min(signal.size(), static_cast<size_t>(std::llround(to * rate)));
  return {signal.begin() + static_cast<std::ptrdiff_t>(a),
          signal.begin() + static_cast<std::ptrdiff_t>(std::max(a, b))};
}

// The signal as 16-bit samples, clamped to full scale.
inline std::vector<int16_t> pcm16(const std::vector<float>& signal) {
  std::vector<int16_t> samples(signal.size());
  for (size_t i = 0; i < signal.size(); ++i)
    samples[i] = static_cast<int16_t>(std::lrint(std::clamp(signal[i], -1.0f, 1.0f) * 32767.0f));
  return samples;
}

// The samples as little-endian bytes.
inline std::vector<uint8_t> littleEndianBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
  }
  return bytes;
}

// A mono 16-bit PCM WAVE file of the signal.
inline void writeWave(const std::filesystem::path& path, const std::vector<float>& signal, int rate) {
  pcmWave(1, static_cast<uint32_t>(rate), 16, littleEndianBytes(pcm16(signal))).writeTo(path);
}

}  // namespace qvl::test
