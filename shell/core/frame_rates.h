#pragma once

// The frame rates offered by the export bar and the Settings screen, the entry nearest a stored
// rate, and the two ways the screens label a rate.

#include <array>
#include <cstddef>
#include <vector>

#include <QString>

namespace qvl::shell {

inline constexpr std::array<double, 8> kFrameRates = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};

// The index of the entry nearest `rate`; on equal distances the earlier entry.
size_t nearestFrameRateIndex(double rate);

// The rates the export bar offers while the session's rate is `current`: the usual list, with
// `current` in its place when no entry has its label (a 10 or 48 fps camera), so the picker shows
// the rate the export uses.
std::vector<double> offeredFrameRates(double current);

// The export bar's label: whole rates without decimals, others with their trailing zeros cut
// ("29.97", "23.976").
QString exportRateText(double rate);

// The Settings screen's label: whole rates without decimals, others with three ("29.970").
QString settingsRateText(double rate);

}  // namespace qvl::shell
