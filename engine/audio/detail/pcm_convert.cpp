/*
 * Converts interleaved PCM bytes to planar floats. appendPcm turns the run-time format into a
 * template argument, the middle appendAll does the same for the byte order, and the inner one
 * walks the frames once per selected channel, so no format test is left in the sample loop. The
 * caller must supply one plane per channel and enough bytes for all the frames, since nothing here
 * checks the size of the data.
 */
#include "audio/detail/pcm_convert.h"

#include <bit>
#include <cstring>

#include "foundation/byte_order.h"

namespace qvl::audio::detail {
namespace {

// Each factor is one over the magnitude of the most negative value, so the positive end falls just
// short of 1.0: an 8-bit 127 gives 0.9921875.
constexpr float kScale8 = 1.0f / 128.0f;
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr float kScale32 = 1.0f / 2147483648.0f;

template <int N, bool BigEndian>
inline uint64_t readBytes(const uint8_t* p) {
  if constexpr (BigEndian) return loadBigEndian(p, N);
  return loadLittleEndian(p, N);
}

template <PcmFormat F, bool BE>
inline float convert(const uint8_t* p) {
  if constexpr (F == PcmFormat::u8) return static_cast<float>(static_cast<int>(p[0]) - 128) * kScale8;
  if constexpr (F == PcmFormat::s8) return static_cast<float>(static_cast<int8_t>(p[0])) * kScale8;
  if constexpr (F == PcmFormat::s16) return static_cast<float>(static_cast<int16_t>(readBytes<2, BE>(p))) * kScale16;
  // Shifting up and back down copies bit 23 into the top byte. 0xFFFFFF becomes 0xFFFFFF00, then
  // -1; without this it would count as 16777215.
  if constexpr (F == PcmFormat::s24) {
    const uint32_t v = static_cast<uint32_t>(readBytes<3, BE>(p));
    return static_cast<float>(static_cast<int32_t>(v << 8) >> 8) * kScale24;
  }
  // A float holds 24 significant bits, so large 32-bit samples are rounded: 2147483647 becomes
  // exactly 1.0.
  if constexpr (F == PcmFormat::s32) return static_cast<float>(static_cast<int32_t>(readBytes<4, BE>(p))) * kScale32;
  if constexpr (F == PcmFormat::f32) return std::bit_cast<float>(static_cast<uint32_t>(readBytes<4, BE>(p)));
  if constexpr (F == PcmFormat::f64) return static_cast<float>(std::bit_cast<double>(readBytes<8, BE>(p)));
  return 0.0f;
}

constexpr size_t bytesOf(PcmFormat f) {
  switch (f) {
    case PcmFormat::u8:
    case PcmFormat::s8:
      return 1;
    case PcmFormat::s16:
      return 2;
    case PcmFormat::s24:
      return 3;
    case PcmFormat::s32:
    case PcmFormat::f32:
      return 4;
    case PcmFormat::f64:
      return 8;
  }
  return 1;
}

template <PcmFormat F, bool BE>
void appendAll(const uint8_t* data, size_t frames, size_t frameBytes, const ChannelSelection& selection,
               std::vector<std::vector<float>>& planes) {
  for (size_t c = 0; c < planes.size(); ++c) {
    if (!selection.takes(c)) continue;
    std::vector<float>& plane = planes[c];
    const size_t base = plane.size();
    plane.resize(base + frames);
    float* out = plane.data() + base;
    // Channel c starts c samples into the frame; with 16-bit samples channel 3 begins at byte 6.
    const uint8_t* in = data + c * bytesOf(F);
    size_t f = 0;
    if constexpr (F == PcmFormat::s24 && !BE) {
      // Four bytes at once where a later frame follows, so the fourth byte is never past the last
      // one the three-byte read of the last frame takes; the shift drops it, so every sample is
      // the one the three-byte read gives.
      for (; frameBytes > 0 && f + 1 < frames; ++f, in += frameBytes) {
        uint32_t v;
        std::memcpy(&v, in, sizeof v);
        out[f] = static_cast<float>(static_cast<int32_t>(v << 8) >> 8) * kScale24;
      }
    }
    // After the four-byte loop only the last frame is left. For three packed mono 24-bit frames (9
    // bytes), the loop reads bytes 0-3 and 3-6, and this takes 6-8. With `frameBytes` 0 the loop
    // above is skipped, as a lone three-byte frame has no fourth byte to read, and `in` stays on
    // that frame.
    for (; f < frames; ++f, in += frameBytes) out[f] = convert<F, BE>(in);
  }
}

// Single-byte formats give the same result for either order, because their conversion never looks
// at BE.
template <PcmFormat F>
void appendAll(const uint8_t* data, size_t frames, size_t frameBytes, bool bigEndian, const ChannelSelection& selection,
               std::vector<std::vector<float>>& planes) {
  if (bigEndian)
    appendAll<F, true>(data, frames, frameBytes, selection, planes);
  else
    appendAll<F, false>(data, frames, frameBytes, selection, planes);
}

}  // namespace

// `signedBytes` matters only for 8-bit integers; wider integers are taken as signed whatever it
// says. The width must match exactly, so 20 bits gives none.
std::optional<PcmFormat> pcmFormat(int bits, bool isFloat, bool signedBytes) {
  if (isFloat) {
    if (bits == 32) return PcmFormat::f32;
    if (bits == 64) return PcmFormat::f64;
    return std::nullopt;
  }
  switch (bits) {
    case 8:
      return signedBytes ? PcmFormat::s8 : PcmFormat::u8;
    case 16:
      return PcmFormat::s16;
    case 24:
      return PcmFormat::s24;
    case 32:
      return PcmFormat::s32;
    default:
      return std::nullopt;
  }
}

void appendPcm(const uint8_t* data, size_t frames, size_t frameBytes, PcmFormat format, bool bigEndian,
               const ChannelSelection& selection, std::vector<std::vector<float>>& planes) {
  switch (format) {
    case PcmFormat::u8:
      appendAll<PcmFormat::u8>(data, frames, frameBytes, bigEndian, selection, planes);
      break;
    case PcmFormat::s8:
      appendAll<PcmFormat::s8>(data, frames, frameBytes, bigEndian, selection, planes);
      break;
    case PcmFormat::s16:
      appendAll<PcmFormat::s16>(data, frames, frameBytes, bigEndian, selection, planes);
      break;
    case PcmFormat::s24:
      appendAll<PcmFormat::s24>(data, frames, frameBytes, bigEndian, selection, planes);
      break;
    case PcmFormat::s32:
      appendAll<PcmFormat::s32>(data, frames, frameBytes, bigEndian, selection, planes);
      break;
    case PcmFormat::f32:
      appendAll<PcmFormat::f32>(data, frames, frameBytes, bigEndian, selection, planes);
      break;
    case PcmFormat::f64:
      appendAll<PcmFormat::f64>(data, frames, frameBytes, bigEndian, selection, planes);
      break;
  }
}

}  // namespace qvl::audio::detail
