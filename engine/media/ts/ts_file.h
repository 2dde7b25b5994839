#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/open_file.h"
#include "foundation/rational.h"
#include "media/ts/ts_packet.h"

namespace qvl::media::ts {

// One elementary stream of the programme map.
struct Stream {
  int32_t pid = 0;
  int32_t streamType = 0;
  int32_t kind = 2;   // 0 video, 1 audio, 2 data (the numbering of StreamType)
  std::string codec;  // "mpeg2video", "h264", "hevc", "aac", "ac3", "eac3", "mp2", "mp3", "pcm_bluray", "?" or empty
  int32_t sampleRate = 0;  // from the first frame header
  int32_t channels = 0;
  int32_t bitsPerSample = 0;    // "pcm_bluray" only
  std::vector<uint8_t> config;  // "aac" only: AudioSpecificConfig from the first ADTS header
  int32_t width = 0;            // H.264 only, after cropping
  int32_t height = 0;
  Rational frameRate{0, 1};         // H.264 VUI timing
  std::optional<int64_t> firstPts;  // first PES packet's PTS, 90 kHz, as stored
  std::optional<int64_t> lastPts;   // largest PTS of the file's tail, unwrapped against firstPts;
                                    // absent unless above firstPts
};

// What the head and the tail of a transport stream say about its programme.
struct File {
  bool ok = false;  // at least one audio or video stream has a first PTS
  std::string error;
  int32_t packetSize = 188;         // 188 or 192; 0 when not a transport stream
  int32_t syncOffset = 0;           // 4 in 192-byte packets
  std::vector<Stream> streams;      // in programme-map order
  std::optional<int64_t> firstPts;  // earliest firstPts of the audio and video streams
  uint64_t fileSize = 0;
};

// The bytes that tell a transport stream's packet size.
inline constexpr size_t kProbeBytes = 768;

// 188 or 192 by the sync bytes of three packets in a row within `n` bytes; 0 when neither holds.
int packetSizeOf(const uint8_t* bytes, size_t n);

// True when the engine's format detection names the file a transport stream: sync bytes three
// packets in a row (188 or 192 bytes apart) in the first 768 bytes, no other signature first.
bool looksLikeTs(const std::filesystem::path& path);

// Reads the programme from the file's first 16 MiB at most and every stream's largest time stamp
// from its last 8 MiB at most (none where they do not pass the stream's first). Bad input gives ok
// false and an error text.
File read(const std::filesystem::path& path);
File read(const std::shared_ptr<const OpenFile>& file);

}  // namespace qvl::media::ts
