/*
 * Turns timestamped packets into blocks of samples with continuous positions. A call to next goes
 * through nextOne, which takes packets from readFrame, runs them through the packet decoder and
 * places the output, and then joins adjoining results into larger blocks. Positions follow from
 * queued timestamps, the expected next start and a grid learned from a timed block. After a
 * repositioning, afterSeek has to run before the next read, or old state would be applied to new
 * packets.
 */
#include "audio/detail/frame_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvl::audio::detail {
namespace {

constexpr size_t kMaxPendingPts = 16;
constexpr int32_t kJoinBelow = 8192;

// Hostile timestamps can sit anywhere in the 64-bit range: compare and advance without overflow.
bool within(int64_t a, int64_t b, int64_t tolerance) {
  const __int128 d = static_cast<__int128>(a) - b;
  return d <= tolerance && d >= -tolerance;
}

// Saturates instead of overflowing; the test subtracts from the maximum, which requires `frames`
// not to be negative.
int64_t advanced(int64_t start, int64_t frames) {
  return start > std::numeric_limits<int64_t>::max() - frames ? std::numeric_limits<int64_t>::max() : start + frames;
}

// Samples per channel of a packet's output: the planes of channels left out may be empty.
size_t decodedFrames(const std::vector<std::vector<float>>& planes) {
  size_t frames = 0;
  for (const auto& plane : planes) frames = std::max(frames, plane.size());
  return frames;
}

}  // namespace

FrameDecoder::FrameDecoder(std::unique_ptr<PacketDecoder> packetDecoder, int32_t channels, int64_t tolerance)
    : packetDecoder_(std::move(packetDecoder)), channels_(channels), tolerance_(tolerance) {}

void FrameDecoder::select(const ChannelSelection& selection) {
  AudioDecoder::select(selection);
  packetDecoder_->select(selection);
}

// The queued timestamps belong to packets the reset decoder no longer holds. The grid anchor and
// frame length are kept on purpose, since nextOne uses them to place the first block after the
// seek.
void FrameDecoder::afterSeek() {
  packetDecoder_->reset();
  pendingPts_.clear();
  heldBlock_.reset();
  nextStart_ = kUnknownPosition;
}

// Decoded blocks are thrown away, so a caller that wants this audio has to seek back afterwards.
void FrameDecoder::learnGrid() {
  DecodedBlock block;
  while (!gridKnown() && nextOne(block, nullptr) == kReadData) {}
}

int32_t FrameDecoder::nextOne(DecodedBlock& block, const CancellationToken* token) {
  for (;;) {
    if (isCancelled(token)) return kReadCancelled;
    bytes_.clear();
    std::optional<int64_t> pts;
    int64_t padding = 0;
    if (!readFrame(bytes_, pts, padding)) return kReadEnd;
    pendingPts_.push_back({pts, padding});
    if (pendingPts_.size() > kMaxPendingPts) pendingPts_.pop_front();

    std::vector<std::vector<float>>& planes = packetPlanes_;
    for (auto& plane : planes) plane.clear();  // the packet decoder appends
    if (!packetDecoder_->decode(bytes_.data(), bytes_.size(), planes)) {
      ++decodeErrors;
      // Removes the failed packet's own entry, the newest; older entries still belong to buffered
      // packets.
      pendingPts_.pop_back();
      continue;
    }
    size_t decoded = decodedFrames(planes);
    if (decoded == 0) continue;  // buffered: its timestamp stays queued

    // Output is matched with the oldest queued packet, because a decoder may buffer input before
    // it delivers.
    const std::optional<int64_t> e = pendingPts_.front().pts;
    const int64_t trailing = pendingPts_.front().padding;
    pendingPts_.pop_front();
    if (trailing > 0) {
      // Cuts padding off the end: 960 decoded with 312 padding leaves 648.
      decoded -= static_cast<size_t>(std::min<int64_t>(trailing, static_cast<int64_t>(decoded)));
      for (auto& plane : planes) plane.resize(std::min(plane.size(), decoded));
      if (decoded == 0) continue;
    }
    const int64_t frames = static_cast<int64_t>(decoded);
    if (e) {
      int64_t s = *e - packetDecoder_->latency();
      if (nextStart_ != kUnknownPosition) {
        // Absorbs timestamp rounding: with a tolerance of 48, a start of 1000 where 960 is
        // expected becomes 960. Joining in next relies on such exact matches.
        if (within(s, nextStart_, tolerance_)) s = nextStart_;
        if (frameLength_ == 0) {
          gridAnchor_ = s;
          frameLength_ = frames;
        }
      } else if (frameLength_ == 0) {
        gridAnchor_ = s;
        frameLength_ = frames;
      } else if (tolerance_ >= 2 && within(s, gridAnchor_, int64_t{1} << 52)) {
        // After a seek: snap to the grid of the first timed block when within the tolerance.
        const int64_t k = std::llround(static_cast<double>(s - gridAnchor_) / static_cast<double>(frameLength_));
        // With anchor 0 and frame length 1024, a start of 10250 gives k = 10 and g = 10240. The
        // 2^52 limit above keeps the difference exact as a double.
        const int64_t g = gridAnchor_ + k * frameLength_;
        if (within(s, g, tolerance_)) s = g;
      }
      block.start = s;
    } else {
      block.start = nextStart_;
    }

    planes.resize(static_cast<size_t>(channels_));
    // Gives each selected channel exactly `frames` samples, padding with silence, and leaves the
    // others empty.
    for (size_t c = 0; c < planes.size(); ++c) {
      if (selection_.takes(c))
        planes[c].resize(static_cast<size_t>(frames), 0.0f);
      else
        planes[c].clear();
    }
    block.frames = static_cast<int32_t>(frames);
    block.planes.swap(planes);
    nextStart_ = block.start == kUnknownPosition ? kUnknownPosition : advanced(block.start, frames);
    return kReadData;
  }
}

int32_t FrameDecoder::next(DecodedBlock& block, const CancellationToken* token) {
  if (heldBlock_) {
    block = std::move(*heldBlock_);
    heldBlock_.reset();
  } else if (const int32_t status = nextOne(block, token); status != kReadData) {
    return status;
  }
  while (block.frames <= kJoinBelow - 1 && block.start != kUnknownPosition) {
    DecodedBlock& more = more_;
    const int32_t status = nextOne(more, token);
    if (status == kReadCancelled) return kReadCancelled;
    // The joined data goes out first; the end is reported by a later call.
    if (status == kReadEnd) return kReadData;
    if (more.start == advanced(block.start, block.frames) && more.planes.size() == block.planes.size()) {
      for (size_t c = 0; c < block.planes.size(); ++c)
        block.planes[c].insert(block.planes[c].end(), more.planes[c].begin(), more.planes[c].end());
      block.frames += more.frames;
    } else {
      // A block that does not adjoin is kept for the next call, so each returned block covers one
      // unbroken range.
      heldBlock_ = std::move(more);
      return kReadData;
    }
  }
  return kReadData;
}

}  // namespace qvl::audio::detail
