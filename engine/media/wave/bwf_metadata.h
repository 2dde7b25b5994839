#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/timecode.h"
#include "media/wave/ixml_data.h"

namespace qvl::media {

// The broadcast extension chunk ("bext", EBU Tech 3285 versions 0 to 2).
struct BextChunk {
  std::string description;
  std::string originator;
  std::string originatorReference;
  std::string originationDate;  // as stored, normally yyyy-mm-dd
  std::string originationTime;  // as stored, normally hh:mm:ss
  uint64_t timeReference = 0;   // first sample of the file counted from midnight
  uint16_t version = 0;
  std::string umid;                            // 128 lower-case hex digits; "" when all zero or absent
  std::optional<double> loudnessValue;         // LUFS, version 2 only
  std::optional<double> loudnessRange;         // LU
  std::optional<double> maxTruePeakLevel;      // dBTP
  std::optional<double> maxMomentaryLoudness;  // LUFS
  std::optional<double> maxShortTermLoudness;  // LUFS
  std::string codingHistory;
};

// What one read of a RIFF/RF64/BW64 WAVE file found. Everything doubtful is a warning.
struct BwfMetadata {
  bool isWave = false;  // when false every other field keeps its default
  std::string form;     // "RIFF", "RF64" or "BW64"
  std::vector<std::string> warnings;
  std::vector<std::string> chunks;  // ids in file order; bytes outside 0x20..0x7E shown as "?"
  int formatTag = 0;
  int channels = 0;
  int sampleRate = 0;  // the unsigned field stored as is; 2^31 and above read negative
  int bitsPerSample = 0;
  int sampleFormat = 0;  // 1 integer PCM, 3 IEEE float, 0 anything else (extensible resolved)
  int blockAlign = 0;
  uint64_t dataSize = 0;    // after the 64-bit substitution and the clamp to the file
  uint64_t dataOffset = 0;  // first payload byte of "data"; 0 without one
  std::optional<BextChunk> bext;
  std::optional<IxmlData> ixml;  // present whenever an iXML chunk was met
  std::optional<TimecodeRate> tcRate;
  std::optional<uint64_t> timeReference;  // samples at sampleRate since midnight
  std::string timeReferenceSource;        // "bext", "iXML" or ""
  bool timeReferenceValid = false;        // present, sample rate known, within 24 hours
  std::string startTimecode;              // "" without a rate or a valid reference
  std::string recorder;                   // identity parts joined by "; "
};

}  // namespace qvl::media
