#pragma once

// The shell's own sounds, synthesised in memory once per process and never written to disk: the
// button click, and the two end-of-run tones that stand in for the system sounds "Glass" (success)
// and "Basso" (failure).

#include <cstdint>
#include <vector>

namespace qvl::shell {

enum class SystemSound { Glass, Basso };

// 2924 bytes: 30 ms of a 1900 Hz sine at 48 kHz, faded in over 1 ms and decaying at 180/s.
const std::vector<uint8_t>& clickWave();

const std::vector<uint8_t>& systemSoundWave(SystemSound sound);

}  // namespace qvl::shell
