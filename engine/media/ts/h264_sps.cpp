#include "media/ts/h264_sps.h"

#include <vector>

#include "foundation/bits.h"

namespace qvl::media::ts {

namespace {

// A parameter set's fields fit in a few kilobytes (255 offsets of the POC cycle and every scaling
// list at their longest codes stay under 8 KB), so the payload is unescaped only that far.
constexpr size_t kMaxSpsPayload = 8192;

// The payload of the NAL unit from `pos` with emulation-prevention bytes removed. The unit ends
// before the next start code (two zero bytes and a byte below 2) or at size - 2.
struct SpsPayload {
  std::vector<uint8_t> bytes;
  bool cutAtEnd = false;  // the unit ran into the end of the bytes
};

SpsPayload unescapePayload(const uint8_t* b, size_t size, size_t pos) {
  SpsPayload payload;
  int zeros = 0;
  while (payload.bytes.size() < kMaxSpsPayload) {
    if (pos + 2 >= size) {
      payload.cutAtEnd = true;
      break;
    }
    if (b[pos] == 0 && b[pos + 1] == 0 && b[pos + 2] < 2) break;
    const uint8_t v = b[pos++];
    if (zeros >= 2 && v == 3) {
      zeros = 0;
      continue;
    }
    zeros = v == 0 ? zeros + 1 : 0;
    payload.bytes.push_back(v);
  }
  return payload;
}

bool hasChromaFields(uint32_t profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

void skipScalingList(Bits& r, int size) {
  int64_t last = 8, next = 8;
  for (int j = 0; j < size && !r.overrun; ++j) {
    if (next != 0) next = ((last + r.se()) % 256 + 256) % 256;
    last = next == 0 ? last : next;
  }
}

// VUI through its timing information; returns the frame rate or 0/1.
Rational readVuiTiming(Bits& r) {
  if (r.get(1)) {                    // aspect_ratio_info_present_flag
    if (r.get(8) == 255) r.get(32);  // sar_width, sar_height
  }
  if (r.get(1)) r.get(1);  // overscan
  if (r.get(1)) {          // video_signal_type_present_flag
    r.get(4);
    if (r.get(1)) r.get(24);  // colour description
  }
  if (r.get(1)) {  // chroma_loc_info_present_flag
    r.ue();
    r.ue();
  }
  if (!r.get(1)) return {0, 1};  // timing_info_present_flag
  const uint32_t unitsInTick = r.get(32);
  const uint32_t timeScale = r.get(32);
  r.get(1);  // fixed_frame_rate_flag
  if (r.overrun || unitsInTick == 0 || timeScale == 0) return {0, 1};
  return Rational(timeScale, 2 * int64_t{unitsInTick});
}

}  // namespace

H264Sps parseH264Sps(const uint8_t* b, size_t size, size_t start) {
  const SpsPayload payload = unescapePayload(b, size, start + 1);
  Bits r{payload.bytes.data(), payload.bytes.size()};
  const uint32_t profile = r.get(8);
  r.get(16);  // constraint flags, level_idc
  r.ue();     // seq_parameter_set_id
  uint64_t chroma = 1;
  if (hasChromaFields(profile)) {
    chroma = r.ue();
    if (chroma == 3) r.get(1);  // separate_colour_plane_flag
    r.ue();                     // bit depths
    r.ue();
    r.get(1);        // qpprime_y_zero_transform_bypass_flag
    if (r.get(1)) {  // seq_scaling_matrix_present_flag
      const int lists = chroma == 3 ? 12 : 8;
      for (int i = 0; i < lists && !r.overrun; ++i)
        if (r.get(1)) skipScalingList(r, i < 6 ? 16 : 64);
    }
  }
  r.ue();  // log2_max_frame_num_minus4
  const uint64_t pocType = r.ue();
  if (pocType == 0) {
    r.ue();
  } else if (pocType == 1) {
    r.get(1);
    r.se();
    r.se();
    const uint64_t cycle = r.ue();
    // At most 255 by the standard; a larger count would read to the end of the bytes, and the
    // search would parse the whole growing collection again after every packet.
    if (cycle > 255) return {};
    for (uint64_t i = 0; i < cycle && !r.overrun; ++i) r.se();
  }
  r.ue();    // max_num_ref_frames
  r.get(1);  // gaps_in_frame_num_value_allowed_flag
  const uint64_t widthMbs = r.ue() + 1;
  const uint64_t heightUnits = r.ue() + 1;
  const int64_t frameMbsOnly = r.get(1);
  if (!frameMbsOnly) r.get(1);      // mb_adaptive_frame_field_flag
  r.get(1);                         // direct_8x8_inference_flag
  uint64_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
  if (r.get(1))
    for (uint64_t& c : crop) c = r.ue();
  Rational rate{0, 1};
  if (r.get(1)) rate = readVuiTiming(r);

  H264Sps sps;
  sps.complete = !r.overrun;
  sps.cutAtEnd = payload.cutAtEnd;
  // Every value is below 2^34, so these products stay far inside 64 bits.
  const int64_t cropX = (chroma == 1 || chroma == 2) ? 2 : 1;
  const int64_t cropY = (2 - frameMbsOnly) * (chroma == 1 ? 2 : 1);
  sps.width = static_cast<int64_t>(widthMbs) * 16 - cropX * static_cast<int64_t>(crop[0] + crop[1]);
  sps.height =
      (2 - frameMbsOnly) * static_cast<int64_t>(heightUnits) * 16 - cropY * static_cast<int64_t>(crop[2] + crop[3]);
  sps.frameRate = rate;
  return sps;
}

}  // namespace qvl::media::ts
