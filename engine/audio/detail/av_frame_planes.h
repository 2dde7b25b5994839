#pragma once

#include <vector>

struct AVFrame;

namespace qvl::audio::detail {

// Appends a decoded libavcodec audio frame, whatever its sample format, to `channels` float
// planes. Channels the frame lacks are filled with silence; channels beyond `channels` are
// dropped. False for a sample format with no conversion.
bool appendAvFrame(const AVFrame& frame, int channels, std::vector<std::vector<float>>& planes);

}  // namespace qvl::audio::detail
