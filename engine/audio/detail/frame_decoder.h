#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/detail/packet_decoder.h"

namespace qvl::audio::detail {

// The container-independent half of the MP4, Matroska and transport-stream decoders: pairs
// decoded output with packet timestamps, absorbs timestamp jitter within a tolerance so blocks
// join without gaps, brings every block to the stream's channel count (the selected channels to
// the block's length, the others empty) and joins consecutive
// blocks into blocks of at least 8192 frames. Containers supply packets and seeking.
class FrameDecoder : public AudioDecoder {
 public:
  FrameDecoder(std::unique_ptr<PacketDecoder> packetDecoder, int32_t channels, int64_t tolerance = 1);

  // Never kReadError: packets that fail to decode are counted in decodeErrors and skipped.
  int32_t next(DecodedBlock& block, const CancellationToken* token) override;
  // The packet decoder converts only the selected channels where it can; the others come empty.
  void select(const ChannelSelection& selection) override;

 protected:
  // The next packet's bytes, its time in samples when the container gives one, and how many
  // samples at the end of its decoded output are padding, not audio; false at the end of the
  // stream.
  virtual bool readFrame(std::vector<uint8_t>& bytes, std::optional<int64_t>& pts, int64_t& padding) = 0;
  // What every seek does once the container is positioned.
  void afterSeek();
  // Blocks after a seek snap to the grid of the first timed block ever decoded.
  bool gridKnown() const { return frameLength_ > 0; }
  // Decodes from the current position until a timed block fixes that grid or the stream ends.
  void learnGrid();

 private:
  int32_t nextOne(DecodedBlock& block, const CancellationToken* token);

  std::unique_ptr<PacketDecoder> packetDecoder_;
  int32_t channels_;
  int64_t nextStart_ = kUnknownPosition;
  int64_t tolerance_;
  struct Pending {
    std::optional<int64_t> pts;
    int64_t padding = 0;
  };
  std::deque<Pending> pendingPts_;  // of packets sent whose output has not come yet
  int64_t gridAnchor_ = 0;
  int64_t frameLength_ = 0;
  std::optional<DecodedBlock> heldBlock_;
  std::vector<uint8_t> bytes_;  // reused packet buffer
  // A packet's planes, traded with the block they go out in, and the block joined after it:
  // reused so that a stream of small packets does not allocate per packet.
  std::vector<std::vector<float>> packetPlanes_;
  DecodedBlock more_;
};

}  // namespace qvl::audio::detail
