#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvl::media::mp4 {

// One edit list entry.
struct EditEntry {
  uint64_t segmentDuration = 0;  // movie timescale units
  int64_t mediaTime = 0;         // track timescale units; -1 marks an empty edit
};

// One track of a movie, its sample tables kept run-length as stored.
struct Track {
  struct SttsRun {
    uint32_t count = 0;
    uint32_t delta = 0;
  };
  struct CttsRun {
    uint32_t count = 0;
    int32_t offset = 0;  // always read as signed
  };
  struct ChunkRun {
    uint32_t firstChunk = 0;  // 1-based
    uint32_t samplesPerChunk = 0;
  };

  uint32_t id = 0;
  std::string handler;  // hdlr type: "vide", "soun", "tmcd", ...
  std::string codec;    // format code of the first sample entry
  uint32_t timescale = 0;
  uint64_t duration = 0;  // track timescale units
  std::string language;   // three letters or "und"; "" without mdhd
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  double sampleRate = 0;
  std::vector<SttsRun> sttsRuns;
  std::vector<CttsRun> cttsRuns;
  std::vector<EditEntry> edits;
  uint64_t sampleCount = 0;  // stsz count, else the sum of the stts counts
  std::vector<uint64_t> chunkOffsets;
  std::vector<uint32_t> sampleSizes;  // only when fixedSampleSize is 0
  uint32_t fixedSampleSize = 0;
  std::vector<uint32_t> timecodeRefs;
  std::vector<ChunkRun> chunkRuns;
  std::vector<uint8_t> sampleEntry;  // first stsd entry, header included
  uint32_t bitsPerSample = 0;
  uint32_t formatFlags = 0;  // version-2 sound entry; lpcm: bit 0 float, bit 1 big-endian
  uint32_t tcFlags = 0;      // bit 0 drop frame, bit 1 wrap at 24 hours, bit 2 negative
  uint32_t tcTimescale = 0;
  uint32_t tcFrameDuration = 0;
  uint8_t tcFrames = 0;
};

// A parsed MP4 or QuickTime movie.
struct Movie {
  bool ok = false;  // a movie header with a nonzero timescale was read
  std::string error;
  // The file is a movie, but larger than any real one (more tracks, a bigger movie box): no other
  // reader is to try it, and `error` is the reason to show.
  bool refused = false;
  std::string majorBrand;
  uint32_t timescale = 0;
  uint64_t duration = 0;                 // movie timescale units
  std::optional<uint64_t> creationTime;  // seconds since 1904-01-01 UTC; absent when stored as 0
  std::vector<Track> tracks;
};

}  // namespace qvl::media::mp4
