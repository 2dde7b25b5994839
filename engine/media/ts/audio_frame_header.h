#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvl::media::ts {

// 16-bit words per AC-3 syncframe by frmsizecod, for 48, 44.1 and 32 kHz (ATSC A/52 table 5.18).
extern const uint16_t kAc3FrameWords[38][3];

// What one audio frame header says; all zero when no frame header was recognised.
struct FrameInfo {
  size_t length = 0;        // whole frame in bytes; 0: no valid frame starts here
  size_t headerLength = 0;  // ADTS header with its CRC (7 or 9); 0 for other codecs
  int32_t sampleRate = 0;
  int32_t channels = 0;
};

// The frame header of codec ("aac", "ac3", "eac3", "mp2", "mp3") at p, len bytes readable.
// Does not check that the whole frame fits in len.
FrameInfo frameAt(std::string_view codec, const uint8_t* p, size_t len);

// True for an E-AC-3 frame that belongs to the independent frame before it (a dependent
// substream, or a further substream of the same programme); len must be at least 7.
bool isEac3Continuation(const uint8_t* p, size_t len);

// The 2-byte MPEG-4 AudioSpecificConfig that the ADTS header at p (7 bytes) describes.
void adtsAudioSpecificConfig(const uint8_t* p, uint8_t out[2]);

}  // namespace qvl::media::ts
