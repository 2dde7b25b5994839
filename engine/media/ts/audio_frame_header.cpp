#include "media/ts/audio_frame_header.h"

namespace qvl::media::ts {

const uint16_t kAc3FrameWords[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},      {96, 104, 144},
    {96, 105, 144},     {112, 121, 168},    {112, 122, 168},    {128, 139, 192},    {128, 140, 192},
    {160, 174, 240},    {160, 175, 240},    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},    {512, 557, 768},
    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728},
    {1152, 1254, 1728}, {1280, 1393, 1920}, {1280, 1394, 1920}};

namespace {

constexpr int32_t kAacRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  7350,  0,     0,     0};
constexpr int32_t kAc3Rates[4] = {48000, 44100, 32000, 0};
constexpr int32_t kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// kbit/s by bitrate_index: MPEG-1 Layer I, II, III, then MPEG-2/2.5 Layer I, II, III.
constexpr int32_t kMpaBitrates[6][16] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
                                         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
                                         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};

// Sample rates by version ID (2.5, reserved, 2, 1) and sampling_frequency index.
constexpr int32_t kMpaRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

FrameInfo adtsFrame(const uint8_t* p, size_t len) {
  FrameInfo f;
  if (len < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return f;
  const int sfi = (p[2] >> 2) & 0x0F;
  f.length = (size_t{p[3] & 3u} << 11) | (size_t{p[4]} << 3) | (p[5] >> 5);
  f.headerLength = (p[1] & 1) ? 7 : 9;
  f.sampleRate = kAacRates[sfi];
  f.channels = ((p[2] & 1) << 2) | (p[3] >> 6);
  if (f.length < f.headerLength || sfi > 12) f.length = 0;
  return f;
}

FrameInfo ac3Frame(const uint8_t* p, size_t len) {
  FrameInfo f;
  if (len < 7 || p[0] != 0x0B || p[1] != 0x77) return f;
  const int fscod = p[4] >> 6;
  if (p[5] >= 0x58) {  // bsid 11 and above: E-AC-3
    f.length = ((size_t{p[2] & 7u} << 8 | p[3]) + 1) * 2;
    f.sampleRate = fscod == 3 ? kAc3Rates[(p[4] >> 4) & 3] / 2 : kAc3Rates[fscod];
    f.channels = kAcmodChannels[(p[4] >> 1) & 7] + (p[4] & 1);
    return f;
  }
  const int frmsizecod = p[4] & 0x3F;
  if (fscod == 3 || frmsizecod >= 38) return f;
  const int acmod = p[6] >> 5;
  int bit = 3;                              // bits of p[6] used so far
  if ((acmod & 1) && acmod != 1) bit += 2;  // cmixlev
  if (acmod & 4) bit += 2;                  // surmixlev
  if (acmod == 2) bit += 2;                 // dsurmod
  const int lfeon = (p[6] >> (7 - bit)) & 1;
  f.length = 2 * size_t{kAc3FrameWords[frmsizecod][fscod]};
  f.sampleRate = kAc3Rates[fscod];
  f.channels = kAcmodChannels[acmod] + lfeon;
  return f;
}

FrameInfo mpegAudioFrame(const uint8_t* p, size_t len) {
  FrameInfo f;
  if (len < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return f;
  const int version = (p[1] >> 3) & 3;
  const int layer = (p[1] >> 1) & 3;
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return f;
  const int64_t bitrate = kMpaBitrates[(layer ^ 3) + (version != 3 ? 3 : 0)][bitrateIndex];
  const int32_t rate = kMpaRates[version][rateIndex];
  if (rate == 0) return f;
  const int64_t padding = (p[2] >> 1) & 1;
  int64_t length;
  if (layer == 3)
    length = (12000 * bitrate / rate + padding) * 4;
  else if (layer == 1 && version != 3)
    length = 72000 * bitrate / rate + padding;
  else
    length = 144000 * bitrate / rate + padding;
  f.length = static_cast<size_t>(length);
  f.sampleRate = rate;
  f.channels = (p[3] >> 6) == 3 ? 1 : 2;
  return f;
}

}  // namespace

FrameInfo frameAt(std::string_view codec, const uint8_t* p, size_t len) {
  if (codec == "aac") return adtsFrame(p, len);
  if (codec == "ac3" || codec == "eac3") return ac3Frame(p, len);
  if (codec == "mp2" || codec == "mp3") return mpegAudioFrame(p, len);
  return {};
}

bool isEac3Continuation(const uint8_t* p, size_t len) {
  if (len < 7 || p[0] != 0x0B || p[1] != 0x77 || p[5] < 0x58) return false;
  const int strmtyp = p[2] >> 6;
  const int substreamid = (p[2] >> 3) & 7;
  return strmtyp == 1 || substreamid > 0;
}

void adtsAudioSpecificConfig(const uint8_t* p, uint8_t out[2]) {
  const int profile = p[2] >> 6;
  const int sfi = (p[2] >> 2) & 0x0F;
  const int chcfg = ((p[2] & 1) << 2) | (p[3] >> 6);
  out[0] = static_cast<uint8_t>(((profile + 1) << 3) | (sfi >> 1));
  out[1] = static_cast<uint8_t>(((sfi & 1) << 7) | (chcfg << 3));
}

}  // namespace qvl::media::ts
