#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/channel_selection.h"

namespace qvl::audio::detail {

// The sample encodings the engine converts to float. The factors are exact powers of two and
// nothing is clipped, so the most negative integer of each width gives exactly -1.0.
enum class PcmFormat { u8, s8, s16, s24, s32, f32, f64 };

// The encoding for a bit depth, or none for a width with no conversion. 8-bit samples are
// offset binary unless `signedBytes`.
std::optional<PcmFormat> pcmFormat(int bits, bool isFloat, bool signedBytes);

// Appends `frames` interleaved frames at `data`, `frameBytes` apart (0: the one frame at `data`
// over and over), to the planes (one per channel, each grown once) of the selected channels; the
// other planes are left as they are.
void appendPcm(const uint8_t* data, size_t frames, size_t frameBytes, PcmFormat format, bool bigEndian,
               const ChannelSelection& selection, std::vector<std::vector<float>>& planes);

}  // namespace qvl::audio::detail
