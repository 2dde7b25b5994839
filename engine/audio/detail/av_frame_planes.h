#pragma once

#include <vector>

#include "audio/channel_selection.h"

struct AVFrame;

namespace qvl::audio::detail {

// Appends a decoded libavcodec audio frame, whatever its sample format, to the selected ones of
// `channels` float planes; the others are left as they are. Channels the frame lacks are filled
// with silence; channels beyond `channels` are dropped. False for a sample format with no
// conversion.
bool appendAvFrame(const AVFrame& frame, int channels, const ChannelSelection& selection,
                   std::vector<std::vector<float>>& planes);

}  // namespace qvl::audio::detail
