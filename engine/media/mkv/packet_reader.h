#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/open_file.h"
#include "media/mkv/ebml_source.h"
#include "media/mkv/matroska_file.h"

namespace qvl::media::mkv {

// Reads the frames of one track, in file order, cluster by cluster through the File's cluster index.
class PacketReader {
 public:
  struct Frame {
    std::vector<uint8_t> data;
    std::optional<int64_t> pts;  // nanoseconds; only on the first frame of each block
    int64_t discardPadding =
        0;  // nanoseconds at the end of this frame's audio that are not audio; on a block's last frame
  };

  // Keeps the address of `file`, which must outlive the reader unchanged. Reads nothing yet; a
  // stream that cannot be opened yields no frame.
  PacketReader(const std::filesystem::path& path, const File& file, uint64_t trackNumber);
  PacketReader(std::shared_ptr<const OpenFile> opened, const File& file, uint64_t trackNumber);
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;

  // The next frame of the track; false at the end, or at a cluster header that cannot be read.
  bool next(Frame& out);
  // Restarts at the last cluster whose timecode is at or before `ns`, or at the first cluster.
  void seek(int64_t ns);

 private:
  bool loadBlock();
  bool enterCluster();

  FileStream in;
  Src src;  // reads `in`, through its window
  const File* file;
  uint64_t trackNumber;
  size_t clusterIndex = 0;
  uint64_t pos = 0;  // next element inside the current cluster; 0 before the cluster is entered
  uint64_t clusterEnd = 0;
  uint64_t clusterTimecode = 0;  // ticks
  std::vector<Frame> frames;     // of the last block read
  size_t frameIndex = 0;
};

}  // namespace qvl::media::mkv
