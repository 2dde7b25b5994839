#include "audio/detail/av_frame_planes.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace qvl::audio::detail {
namespace {

template <typename T>
float toFloat(T v) {
  if constexpr (std::is_same_v<T, float>) return v;
  if constexpr (std::is_same_v<T, double>) return static_cast<float>(v);
  if constexpr (std::is_same_v<T, uint8_t>) return static_cast<float>(static_cast<int>(v) - 128) * (1.0f / 128.0f);
  if constexpr (std::is_same_v<T, int16_t>) return static_cast<float>(v) * (1.0f / 32768.0f);
  if constexpr (std::is_same_v<T, int32_t>) return static_cast<float>(v) * (1.0f / 2147483648.0f);
}

// Sample j of channel c sits at data[c][j] (planar) or data[0][j * total + c] (interleaved).
template <typename T>
void append(const AVFrame& frame, bool planar, int total, int channels, const ChannelSelection& selection,
            std::vector<std::vector<float>>& planes) {
  const size_t n = static_cast<size_t>(frame.nb_samples);
  for (int c = 0; c < channels; ++c) {
    if (!selection.takes(static_cast<size_t>(c))) continue;
    std::vector<float>& plane = planes[static_cast<size_t>(c)];
    const size_t base = plane.size();
    plane.resize(base + n, 0.0f);
    if (c >= total) continue;
    float* out = plane.data() + base;
    if (planar) {
      const T* in = reinterpret_cast<const T*>(frame.extended_data[c]);
      for (size_t j = 0; j < n; ++j) out[j] = toFloat(in[j]);
    } else {
      const T* in = reinterpret_cast<const T*>(frame.extended_data[0]) + c;
      for (size_t j = 0; j < n; ++j) out[j] = toFloat(in[j * static_cast<size_t>(total)]);
    }
  }
}

}  // namespace

bool appendAvFrame(const AVFrame& frame, int channels, const ChannelSelection& selection,
                   std::vector<std::vector<float>>& planes) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const int total = frame.ch_layout.nb_channels;
  planes.resize(static_cast<size_t>(channels));
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
      append<float>(frame, planar, total, channels, selection, planes);
      return true;
    case AV_SAMPLE_FMT_DBL:
      append<double>(frame, planar, total, channels, selection, planes);
      return true;
    case AV_SAMPLE_FMT_U8:
      append<uint8_t>(frame, planar, total, channels, selection, planes);
      return true;
    case AV_SAMPLE_FMT_S16:
      append<int16_t>(frame, planar, total, channels, selection, planes);
      return true;
    case AV_SAMPLE_FMT_S32:
      append<int32_t>(frame, planar, total, channels, selection, planes);
      return true;
    default:
      return false;
  }
}

}  // namespace qvl::audio::detail
