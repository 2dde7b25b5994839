#pragma once

// A generated event filmed by cameras alone: one soundtrack of speech and music in which one piece
// of music is played twice, and clips of several cameras cut from it, each with its true start
// and its camera's clock error.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_recording.h"

namespace qvl::test {

struct ShootTake {
  const char* name;  // file name; its prefix names the camera
  double start;      // true start, seconds of the event
  double seconds;    // true length
  double ppm = 0;    // the camera's clock runs this much fast
};

// The event's sound at `rate`: `seconds` of speech and street music, with `passage` (a louder
// piece of music) played at each time of `plays`, over the street's sound at `bed` of its level.
inline std::vector<float> repeatedMusicEvent(double seconds, int rate, const std::vector<double>& plays,
                                             double passageSeconds, float bed = 0.25f) {
  std::vector<float> event = makeRecording(seconds, rate, 31);
  const std::vector<float> passage = makeRecording(passageSeconds, rate, 32);
  for (const double at : plays) {
    const auto from = static_cast<size_t>(std::llround(at * rate));
    for (size_t i = 0; i < passage.size() && from + i < event.size(); ++i)
      event[from + i] = bed * event[from + i] + passage[i];
  }
  return event;
}

// The take as its camera records it: a clock running `ppm` fast takes 1 + ppm·1e-6 samples per
// sample of the event (cubic interpolation).
inline std::vector<float> recordTake(const std::vector<float>& event, int rate, const ShootTake& take) {
  const double step = 1.0 / (1.0 + take.ppm * 1e-6);
  const auto count = static_cast<size_t>(take.seconds * rate / step);
  std::vector<float> out(count);
  const auto at = [&](int64_t i) {
    return i >= 0 && static_cast<size_t>(i) < event.size() ? event[static_cast<size_t>(i)] : 0.0f;
  };
  const double first = take.start * rate;
  for (size_t k = 0; k < count; ++k) {
    const double x = first + static_cast<double>(k) * step;
    const auto i = static_cast<int64_t>(std::floor(x));
    const double f = x - static_cast<double>(i);
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    out[k] = static_cast<float>(
        p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0))));
  }
  return out;
}

}  // namespace qvl::test
