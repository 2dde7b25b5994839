#pragma once

// Positions on a device timeline as the user reads and types them.

#include <string>

#include "appcore/settings.h"

namespace qvl::appcore {

// The minus sign of every displayed number.
inline constexpr const char* kMinus = "−";

// Positions beyond this many seconds (about 31 years) are shown clamped and never accepted.
inline constexpr double kMaxPositionSeconds = 1e9;

// Positions closer than this show as the same text.
inline constexpr double kSamePlaceSeconds = 0.0005;

// The position in the settings' format: "seconds" (+12.346), "timecode" (00:00:01:12, non-drop,
// at the default frame rate) or anything else as time (1:02:03.004). Values that are not finite
// or lie beyond kMaxPositionSeconds are clamped first (NaN counts as 0).
std::string positionText(double seconds, const Settings& settings);

// The time form whatever the settings say, with "−" before a negative value (−1:40.000).
std::string timeFormText(double seconds);

// A length: the time form without a sign, rounded to whole milliseconds before it is split.
std::string absSecondsText(double seconds);

// A typed position: an optional minus ("−" or "-"), then one to three ":"-separated parts, each
// decimal digits with an optional fraction ("," or "."); the result is finite and within
// kMaxPositionSeconds. On failure `seconds` is left unchanged.
bool parsePosition(std::string text, double& seconds);

}  // namespace qvl::appcore
