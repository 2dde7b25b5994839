#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl::audio {

// The channels of a stream that its reader's user mixes or measures. Decoders convert only
// these, and the planes of the others stay empty: a file of a thousand channels costs what the
// few taken from it cost. No marks: every channel.
struct ChannelSelection {
  std::vector<bool> taken;  // by channel

  bool takes(size_t channel) const { return taken.empty() || (channel < taken.size() && taken[channel]); }
};

// Channels 0 … count - 1.
inline ChannelSelection firstChannels(int32_t count) {
  return ChannelSelection{std::vector<bool>(static_cast<size_t>(count > 0 ? count : 0), true)};
}

}  // namespace qvl::audio
