#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "media/ts/packet_scan.h"
#include "media/ts/ts_file.h"

namespace qvl::media::ts {

// Cuts one audio PID of a transport stream into codec frames with their presentation times.
class AudioFrameReader {
 public:
  struct Frame {
    std::vector<uint8_t> data;   // "aac": without the ADTS header; "pcm_bluray": PES payload after its LPCM header
    std::optional<int64_t> pts;  // 90 kHz, unwrapped against the file's first PTS
  };

  // file must outlive the reader unchanged. Reads nothing yet.
  AudioFrameReader(const std::filesystem::path& path, const File& file, int32_t pid);
  AudioFrameReader(std::shared_ptr<const OpenFile> opened, const File& file, int32_t pid);
  AudioFrameReader(const AudioFrameReader&) = delete;
  AudioFrameReader& operator=(const AudioFrameReader&) = delete;

  // The next frame in file order; false at the end of the data.
  bool next(Frame& out);
  // Restarts a little before the packet that carries pts (same scale as Frame::pts).
  void seek(int64_t pts);

 private:
  bool nextPes(std::vector<uint8_t>& out, std::optional<int64_t>& pts);
  void split(const std::vector<uint8_t>& payload, std::optional<int64_t> pts);
  std::optional<int64_t> ptsAt(uint64_t offset);
  bool fill();
  std::optional<int64_t> unwrapped(int64_t pts) const;

  FileStream in;
  const File* file;
  const Stream* stream = nullptr;
  uint64_t pos = 0;
  uint64_t chunkPackets = kPacketsPerChunk;  // packets the next read of the file fetches
  std::vector<uint8_t> buffer;
  uint64_t bufferPos = 0;
  std::vector<uint8_t> pending;
  std::vector<Frame> frames;
  size_t frameIndex = 0;
  std::vector<uint8_t> currentPes;
  std::optional<int64_t> currentPts;
  bool collecting = false;
};

}  // namespace qvl::media::ts
