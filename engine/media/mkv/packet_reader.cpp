#include "media/mkv/packet_reader.h"

#include <algorithm>
#include <array>

#include "media/mkv/ebml_source.h"
#include "media/mkv/matroska_block.h"
#include "media/mkv/matroska_ids.h"

namespace qvl::media::mkv {
namespace {

// The block of a SimpleBlock or the last Block of a BlockGroup, with the group's discard padding;
// nothing for other elements.
std::optional<Elem> blockOf(Src& src, const Elem& e, uint64_t clusterEnd, int64_t& discardPadding) {
  discardPadding = 0;
  if (e.id == ids::kSimpleBlock) return e;
  if (e.id != ids::kBlockGroup) return std::nullopt;
  std::optional<Elem> block;
  walkChildren(src, e.start, std::min(e.end(), clusterEnd), [&](const Elem& child) {
    if (child.id == ids::kBlock) block = child;
    if (child.id == ids::kDiscardPadding) discardPadding = src.signedValue(child);
    return true;
  });
  return block;
}

// Looks at the track number before reading the whole block, so other tracks' blocks (video,
// mostly) cost one small read. A block this rejects would be dropped after the full read too.
bool mayBelongTo(Src& src, const Elem& block, uint64_t trackNumber) {
  std::array<uint8_t, 8> head{};
  const size_t count = static_cast<size_t>(std::min<uint64_t>(block.size, head.size()));
  if (count == 0 || !src.readAt(block.start, head.data(), count)) return false;
  const std::optional<Vint> track = readVint(std::span(head).first(count));
  return !track || track->value == trackNumber;
}

}  // namespace

PacketReader::PacketReader(const std::filesystem::path& path, const File& file, uint64_t trackNumber)
    : PacketReader(OpenFile::open(path).file, file, trackNumber) {}

PacketReader::PacketReader(std::shared_ptr<const OpenFile> opened, const File& file, uint64_t trackNumber)
    : in(std::move(opened)), src(&in, 0), file(&file), trackNumber(trackNumber) {}

bool PacketReader::next(Frame& out) {
  if (frameIndex >= frames.size() && !loadBlock()) return false;
  out.data = std::move(frames[frameIndex].data);
  out.pts = frames[frameIndex].pts;
  out.discardPadding = frames[frameIndex].discardPadding;
  ++frameIndex;
  return true;
}

void PacketReader::seek(int64_t ns) {
  // Wide enough for any scale and timecode, so hostile values compare exactly.
  const __int128 ticks = static_cast<__int128>(ns) / file->timecodeScale;
  clusterIndex = 0;
  for (size_t i = 0; i < file->clusters.size(); ++i)
    if (static_cast<__int128>(file->clusters[i].timecode) <= ticks) clusterIndex = i;
  pos = 0;
  clusterEnd = 0;
  frames.clear();
  frameIndex = 0;
}

// A cluster header that cannot be read ends the track: the reader stays on it (pos 0) and every
// later call fails the same way until a seek, rather than skipping ahead to later clusters.
bool PacketReader::enterCluster() {
  pos = 0;
  if (clusterIndex >= file->clusters.size()) return false;
  const File::Cluster& entry = file->clusters[clusterIndex];
  Elem cluster;
  if (!src.elem(entry.offset, cluster)) return false;
  clusterTimecode = entry.timecode;
  clusterEnd = clusterIndex + 1 < file->clusters.size() ? file->clusters[clusterIndex + 1].offset : file->segmentEnd;
  if (!cluster.unknownSize()) clusterEnd = std::min(clusterEnd, cluster.end());
  pos = cluster.start;
  return true;
}

bool PacketReader::loadBlock() {
  src.size = Src::measure(in);
  for (;;) {
    if (pos == 0 || pos >= clusterEnd) {
      if (pos != 0) ++clusterIndex;
      if (!enterCluster()) return false;
    }
    Elem e;
    if (!src.elem(pos, e) || e.unknownSize()) {
      pos = clusterEnd;
      continue;
    }
    const uint64_t end = e.end();
    int64_t discardPadding = 0;
    const std::optional<Elem> block = blockOf(src, e, clusterEnd, discardPadding);
    pos = end > pos ? end : clusterEnd;
    if (e.id == ids::kTimecode) clusterTimecode = src.unsignedValue(e);
    if (!block || !mayBelongTo(src, *block, trackNumber)) continue;

    const std::vector<uint8_t> payload = src.payload(*block);
    const std::optional<BlockHeader> header = readBlockHeader(payload);
    if (!header || header->trackNumber != trackNumber) continue;
    const std::optional<Lace> lace = splitLace(payload, *header);
    if (!lace) continue;
    // Hostile timecodes and scales can leave the 64-bit range: such a block has no usable time.
    int64_t pts = 0;
    const __int128 ticks = static_cast<__int128>(clusterTimecode) + header->relativeTimecode;
    if (__builtin_mul_overflow(ticks, file->timecodeScale, &pts)) continue;

    frames.clear();
    frames.reserve(lace->sizes.size());
    size_t at = lace->dataStart;
    for (size_t size : lace->sizes) {
      frames.push_back({std::vector<uint8_t>(payload.begin() + at, payload.begin() + at + size), std::nullopt});
      at += size;
    }
    frames.front().pts = pts;
    frames.back().discardPadding = std::max<int64_t>(discardPadding, 0);  // negative padding has no meaning for audio
    frameIndex = 0;
    return true;
  }
}

}  // namespace qvl::media::mkv
