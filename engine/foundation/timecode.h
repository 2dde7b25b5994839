#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/rational.h"

namespace qvl {

// A timecode frame rate with its drop-frame flag.
struct TimecodeRate {
  Rational rate;      // frames per second, e.g. 25/1 or 30000/1001
  bool drop = false;  // drop-frame counting

  // rate rounded to the nearest integer (halves away from zero); 0 when not positive or beyond
  // the int range.
  int nominalFps() const;
  // Positive rate, nominal 1..120, drop only at nominal 30 or 60.
  bool valid() const;
  // Reads a rate text ("25", "29.97", "30000/1001") and a drop text ("1", "drop", "DF", "df").
  static std::optional<TimecodeRate> parse(std::string_view rateText, std::string_view dropText);
};

// "HH:MM:SS:FF" (";" before the frames when drop), hours wrapping at 24. Drop-frame label
// counting applies at exactly 30 and 60 fps. Empty for fps < 1 or frames < 0.
std::string formatTimecode(int64_t frames, int fps, bool drop);

// Whole frames elapsed after `samples` at `sampleRate`, at the exact rate `fps` (floored after a
// 1e-9 nudge in extended precision). 0 for invalid arguments.
int64_t framesFromSamples(int64_t samples, int sampleRate, Rational fps);

// The timecode label of a sample position; empty for an invalid rate or arguments.
std::string timecodeFromSamples(int64_t samples, int sampleRate, const TimecodeRate& rate);

// Seconds since 00:00:00:00 of a timecode text read as "%d:%d:%d%c%d" (hours, minutes, seconds,
// any one separator character, frames; text after the frames ignored), its frames counted at the
// nominal rate ceil(fps) and lasting 1/fps each. `fps` is the rate the label counts (a timecode
// track's own, or the video's nominal rate), not a measured average. A ';' or '.' separator at a
// nominal 30 or 60 counts drop-frame, whose frames last exactly 1001/30000 or 1001/60000 s; at
// any other rate the frames are read plainly. Fields out of range enter the arithmetic as they
// are. Nothing for text that does not match, a field beyond the int range, a rate with num or
// den <= 0, or a result beyond the 64-bit range.
std::optional<Rational> timecodeToSeconds(const std::string& text, Rational fps);

}  // namespace qvl
