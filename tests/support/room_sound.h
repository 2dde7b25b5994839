#pragma once

// What a far microphone adds to an event's sound: the room's reverberation and noise.

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace qvl::test {

// Pink noise (Kellett's filter of white noise) with the power of the signal less `snrDb` decibels,
// added to it.
inline std::vector<float> withPinkNoise(std::vector<float> signal, double snrDb, uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> white(0, 1);
  std::vector<double> noise(signal.size());
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (double& v : noise) {
    const double w = white(random);
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    b6 = w * 0.115926;
  }
  double signalPower = 0, noisePower = 0;
  for (size_t i = 0; i < signal.size(); ++i) signalPower += signal[i] * signal[i], noisePower += noise[i] * noise[i];
  const double scale = std::sqrt(signalPower / noisePower / std::pow(10.0, snrDb / 10));
  for (size_t i = 0; i < signal.size(); ++i) signal[i] += static_cast<float>(noise[i] * scale);
  return signal;
}

// The signal heard in a reverberant room (Schroeder's four combs and two all-passes) whose sound
// dies away by 60 dB in `rt60` seconds; `wet` is the reverberation's level against the direct
// sound, which arrives undelayed.
inline std::vector<float> reverberated(const std::vector<float>& signal, int rate, double rt60, double wet) {
  struct Delay {
    std::vector<double> line;
    size_t at = 0;
    double gain = 0;
  };
  const auto delay = [&](double seconds, double gain) {
    return Delay{std::vector<double>(static_cast<size_t>(std::max(1.0, seconds * rate)), 0.0), 0, gain};
  };
  std::array<Delay, 4> combs;
  const std::array<double, 4> combSeconds{0.0297, 0.0371, 0.0411, 0.0437};
  for (size_t c = 0; c < combs.size(); ++c)
    combs[c] = delay(combSeconds[c], std::pow(10.0, -3 * combSeconds[c] / rt60));
  std::array<Delay, 2> allPasses{delay(0.005, 0.7), delay(0.0017, 0.7)};

  std::vector<float> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    const double x = signal[i];
    double tail = 0;
    for (Delay& c : combs) {
      const double y = c.line[c.at];
      c.line[c.at] = x + c.gain * y;
      c.at = (c.at + 1) % c.line.size();
      tail += y;
    }
    for (Delay& p : allPasses) {
      const double held = p.line[p.at];
      const double y = held - p.gain * tail;
      p.line[p.at] = tail + p.gain * y;
      p.at = (p.at + 1) % p.line.size();
      tail = y;
    }
    out[i] = static_cast<float>(x + wet * tail / 4);
  }
  return out;
}

}  // namespace qvl::test
