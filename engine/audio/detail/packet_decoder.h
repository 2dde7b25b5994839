#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/channel_selection.h"

namespace qvl::audio::detail {

enum class Codec : int32_t { pcm = 0, aac, ac3, eac3, mp2, mp3, opus, alac, unsupported };

// "pcm", "aac", ... ; "unknown" for unsupported and any value out of range.
const char* codecName(Codec codec);

// What a packet decoder is built from, as the container code derives it from a track or stream.
struct CodecParams {
  Codec codec = Codec::unsupported;
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bits = 16;  // PCM only
  bool bigEndian = false;
  bool isFloat = false;
  std::vector<uint8_t> extradata;  // AudioSpecificConfig, OpusHead, ALAC config or CodecPrivate
  // 8-bit PCM is two's complement (QuickTime "twos"/"sowt") rather than offset binary (WAV, "raw ").
  bool signedBytes = false;
};

// Turns one container packet into planar float samples.
class PacketDecoder {
 public:
  virtual ~PacketDecoder() = default;
  // Appends one plane per channel to the empty `planes`, those of the selected channels all of
  // one length. No samples in any plane means no output yet. False: the packet failed and is to
  // be counted.
  virtual bool decode(const uint8_t* data, size_t size, std::vector<std::vector<float>>& planes) = 0;
  // Forget everything that links one packet to the next (after a seek).
  virtual void reset() = 0;
  // From the next packet on, the planes of channels outside the selection may come empty.
  virtual void select(const ChannelSelection& /*selection*/) {}
  // Samples by which the output runs behind the packets' timestamps.
  virtual int latency() const { return 0; }
};

}  // namespace qvl::audio::detail
