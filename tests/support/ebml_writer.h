#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <vector>

// Builds EBML elements (Matroska, WebM) for hand-made test files.
namespace qvl::test::ebml {

using Bytes = std::vector<uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The ID as written, marker bits included (0x1A45DFA3 is four bytes).
inline Bytes id(uint32_t value) {
  Bytes out;
  const int length = value > 0xFFFFFF ? 4 : value > 0xFFFF ? 3 : value > 0xFF ? 2 : 1;
  for (int i = length - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return out;
}

// A variable-length number of `length` bytes (the shortest that holds it when 0).
inline Bytes vint(uint64_t value, int length = 0) {
  if (length == 0) {
    length = 1;
    while (length < 8 && value >= (uint64_t{1} << (7 * length)) - 1) ++length;
  }
  Bytes out(length);
  for (int i = length - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
  out[0] |= static_cast<uint8_t>(0x80 >> (length - 1));
  return out;
}

// All value bits set: the unknown size.
inline Bytes unknownSize(int length = 8) {
  Bytes out(length, 0xFF);
  out[0] = static_cast<uint8_t>(0xFF >> (length - 1));
  return out;
}

inline Bytes element(uint32_t elementId, const Bytes& payload) {
  return cat({id(elementId), vint(payload.size()), payload});
}

inline Bytes master(uint32_t elementId, std::initializer_list<Bytes> children) {
  return element(elementId, cat(children));
}

// A master element of unknown size: it runs until its parent's end or the next top-level element.
inline Bytes unsizedMaster(uint32_t elementId, std::initializer_list<Bytes> children) {
  return cat({id(elementId), unknownSize(), cat(children)});
}

// Big-endian in exactly `bytes` bytes (the shortest form when 0).
inline Bytes uintElement(uint32_t elementId, uint64_t value, int bytes = 0) {
  if (bytes == 0) {
    bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
  }
  Bytes payload(bytes);
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) payload[i] = static_cast<uint8_t>(value);
  return element(elementId, payload);
}

inline Bytes floatElement(uint32_t elementId, double value) {
  return uintElement(elementId, std::bit_cast<uint64_t>(value), 8);
}

inline Bytes textElement(uint32_t elementId, std::string_view text) {
  return element(elementId, Bytes(text.begin(), text.end()));
}

// Matroska element IDs, as RFC 9559 lists them.
enum : uint32_t {
  kEbml = 0x1A45DFA3,
  kDocType = 0x4282,
  kVoid = 0xEC,
  kSegment = 0x18538067,
  kSeekHead = 0x114D9B74,
  kInfo = 0x1549A966,
  kTimecodeScale = 0x2AD7B1,
  kDuration = 0x4489,
  kDateUtc = 0x4461,
  kTracks = 0x1654AE6B,
  kTrackEntry = 0xAE,
  kTrackNumber = 0xD7,
  kTrackType = 0x83,
  kCodecId = 0x86,
  kCodecPrivate = 0x63A2,
  kCodecDelay = 0x56AA,
  kLanguage = 0x22B59C,
  kAudio = 0xE1,
  kSamplingFrequency = 0xB5,
  kChannels = 0x9F,
  kVideo = 0xE0,
  kPixelWidth = 0xB0,
  kCluster = 0x1F43B675,
  kTimecode = 0xE7,
  kSimpleBlock = 0xA3,
  kBlockGroup = 0xA0,
  kBlock = 0xA1,
  kBlockDuration = 0x9B,
  kCues = 0x1C53BB6B,
};

inline Bytes ebmlHeader() { return master(kEbml, {textElement(kDocType, "matroska")}); }

// An audio track entry with number and codec.
inline Bytes audioTrack(uint64_t number, std::string_view codecId = "A_OPUS") {
  return master(kTrackEntry,
                {uintElement(kTrackNumber, number), uintElement(kTrackType, 2), textElement(kCodecId, codecId)});
}

// A SimpleBlock payload: track number, relative timecode, flags (lacing in bits 1-2), then `rest`.
inline Bytes simpleBlockPayload(uint64_t track, int16_t relativeTimecode, uint8_t flags, const Bytes& rest) {
  const auto tc = static_cast<uint16_t>(relativeTimecode);
  return cat({vint(track), Bytes{static_cast<uint8_t>(tc >> 8), static_cast<uint8_t>(tc), flags}, rest});
}

inline Bytes simpleBlock(uint64_t track, int16_t relativeTimecode, uint8_t flags, const Bytes& rest) {
  return element(kSimpleBlock, simpleBlockPayload(track, relativeTimecode, flags, rest));
}

inline std::filesystem::path writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace qvl::test::ebml
