#include "sounds.h"

#include <algorithm>
#include <cmath>

#include "wave_file.h"

namespace qvl::shell {
namespace {

constexpr int kRate = 48000;

std::vector<int16_t> clickSamples() {
  std::vector<int16_t> samples(1440);
  for (int i = 0; i < 1440; ++i) {
    const double t = i / 48000.0;
    // Multiplied in this order so the samples are the same on every machine.
    const double v = std::sin(t * 11938.052083641214) * 0.22 * std::exp(t * -180.0) * std::min(i / 48.0, 1.0) * 32767.0;
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(v);  // truncated toward zero; |v| < 7210
  }
  return samples;
}

// A sum of decaying partials, faded in over 2 ms so it starts without a crack.
std::vector<int16_t> tone(double seconds, std::initializer_list<std::pair<double, double>> partials, double decay) {
  const int count = static_cast<int>(seconds * kRate);
  std::vector<int16_t> samples(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (const auto& [frequency, level] : partials) v += std::sin(2 * M_PI * frequency * t) * level;
    v *= std::exp(-decay * t) * std::min(t / 0.002, 1.0) * 32767.0;
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
  }
  return samples;
}

}  // namespace

const std::vector<uint8_t>& clickWave() {
  static const std::vector<uint8_t> wave = monoWave16(kRate, clickSamples());
  return wave;
}

const std::vector<uint8_t>& systemSoundWave(SystemSound sound) {
  // Success: a bright bell; failure: a short low buzz.
  static const std::vector<uint8_t> glass =
      monoWave16(kRate, tone(0.6, {{1568.0, 0.20}, {3136.0, 0.08}, {4704.0, 0.03}}, 7.0));
  static const std::vector<uint8_t> basso =
      monoWave16(kRate, tone(0.45, {{110.0, 0.22}, {220.0, 0.12}, {330.0, 0.07}, {440.0, 0.04}}, 6.0));
  return sound == SystemSound::Glass ? glass : basso;
}

}  // namespace qvl::shell
