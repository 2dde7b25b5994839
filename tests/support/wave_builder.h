#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_writer.h"

namespace qvl::test {

// One chunk of a hand-made WAVE file; `declaredSize` overrides the size field (lies included).
struct WaveChunk {
  std::string id;
  std::vector<uint8_t> payload;
  std::optional<uint32_t> declaredSize;
};

// The 16-byte fmt payload (or 40-byte extensible with `subFormat` in the GUID's first bytes).
inline std::vector<uint8_t> fmtPayload(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                                       uint16_t blockAlign, uint16_t subFormat = 0) {
  ByteWriter w;
  w.le16(formatTag).le16(channels).le32(sampleRate).le32(sampleRate * blockAlign).le16(blockAlign).le16(bits);
  if (formatTag == 0xFFFE) w.le16(22).le16(bits).le32(0).le16(subFormat).zeros(14);
  return w.bytes;
}

// A bext payload of `size` bytes (602 is a version 1 chunk without coding history).
inline std::vector<uint8_t> bextPayload(std::string_view originator, uint64_t timeReference, uint16_t version = 1,
                                        size_t size = 602) {
  std::vector<uint8_t> p(std::max<size_t>(size, 348), 0);
  std::copy(originator.begin(), originator.end(), p.begin() + 256);
  for (int i = 0; i < 8; ++i) p[338 + i] = static_cast<uint8_t>(timeReference >> (8 * i));
  p[346] = static_cast<uint8_t>(version);
  p[347] = static_cast<uint8_t>(version >> 8);
  p.resize(size);
  return p;
}

inline std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// "RIFF"/"RF64"/"BW64" + size + "WAVE" + chunks (padded to even sizes). The outer size is the
// true one unless given.
inline ByteWriter waveFile(const std::vector<WaveChunk>& chunks, std::string_view form = "RIFF",
                           std::optional<uint32_t> outerSize = std::nullopt) {
  ByteWriter w;
  w.str(form).le32(0).str("WAVE");
  for (const WaveChunk& c : chunks) {
    w.str(c.id).le32(c.declaredSize.value_or(static_cast<uint32_t>(c.payload.size()))).raw(c.payload);
    if (c.payload.size() % 2) w.u8(0);
  }
  w.patchLe32(4, outerSize.value_or(static_cast<uint32_t>(w.size() - 8)));
  return w;
}

// A PCM WAVE file holding `pcm` as its data (`blockAlign` 0: channels × bytes per sample).
inline ByteWriter pcmWave(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& pcm,
                          uint16_t formatTag = 1, uint16_t blockAlign = 0) {
  if (blockAlign == 0) blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  return waveFile({{"fmt ", fmtPayload(formatTag, channels, rate, bits, blockAlign), {}}, {"data", pcm, {}}});
}

// The head of a PCM WAVE file whose data, `dataBytes` of them, are written after it apart.
inline ByteWriter pcmWaveHead(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
  ByteWriter w = pcmWave(channels, rate, bits, {});
  w.patchLe32(w.size() - 4, dataBytes);
  w.patchLe32(4, static_cast<uint32_t>(w.size() - 8 + dataBytes));
  return w;
}

}  // namespace qvl::test
