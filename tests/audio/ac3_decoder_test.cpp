#include "audio/ac3/ac3_decoder.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include <gtest/gtest.h>

#include "audio/ac3/ac3_tables.h"
#include "support/ac3_stream.h"
#include "support/test_paths.h"

namespace qvl::audio::detail {
namespace {

using Planes = std::vector<std::vector<float>>;

std::unique_ptr<PacketDecoder> makeDecoder(int channels) {
  CodecParams params;
  params.codec = Codec::ac3;
  params.sampleRate = 48000;
  params.channels = channels;
  std::string err;
  auto decoder = makeAc3Decoder(params, err);
  EXPECT_TRUE(decoder) << err;
  return decoder;
}

// Decodes a raw stream one syncframe per packet, as a container would hand it over.
Planes decodeStream(const std::vector<uint8_t>& bytes, int channels) {
  auto decoder = makeDecoder(channels);
  Planes all(channels);
  for (const auto& [at, size] : test::splitSyncframes(bytes)) {
    Planes planes;
    EXPECT_TRUE(decoder->decode(bytes.data() + at, size, planes));
    for (int ch = 0; ch < channels; ++ch) all[ch].insert(all[ch].end(), planes[ch].begin(), planes[ch].end());
  }
  return all;
}

// ffmpeg's interleaved float decode, its channels put into coded order by `coded` (coded index ->
// ffmpeg index).
Planes readReference(const std::string& name, const std::vector<int>& coded) {
  const auto bytes = test::readBytes(test::fixture(name));
  const size_t channels = coded.size();
  const size_t frames = bytes.size() / (4 * channels);
  Planes planes(channels, std::vector<float>(frames));
  const auto* samples = reinterpret_cast<const float*>(bytes.data());
  for (size_t f = 0; f < frames; ++f)
    for (size_t ch = 0; ch < channels; ++ch) planes[ch][f] = samples[f * channels + coded[ch]];
  return planes;
}

// Energy of the difference relative to the reference's, in dB.
double differenceDb(const std::vector<double>& got, const std::vector<double>& want) {
  double err = 0.0, ref = 0.0;
  for (size_t i = 0; i < want.size(); ++i) {
    const double d = (i < got.size() ? got[i] : 0.0) - want[i];
    err += d * d;
    ref += want[i] * want[i];
  }
  return 10.0 * std::log10(err / ref);
}

std::vector<double> flatten(const Planes& planes) {
  std::vector<double> out;
  for (const auto& p : planes) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Mono mix resampled to 8 kHz by a plain windowed-sinc evaluated at every output instant.
std::vector<double> analysisStream(const Planes& planes, int rate) {
  const size_t n = planes[0].size();
  std::vector<double> mono(n, 0.0);
  for (const auto& p : planes)
    for (size_t i = 0; i < n; ++i) mono[i] += p[i] / planes.size();
  const double cutoff = 0.9 * 8000.0 / rate;  // pass band edge as a fraction of the input Nyquist
  const int half = static_cast<int>(std::ceil(16.0 / cutoff));
  std::vector<double> out;
  for (size_t k = 0;; ++k) {
    const double x = static_cast<double>(k) * rate / 8000.0;
    if (x >= static_cast<double>(n)) break;
    const auto centre = static_cast<long>(x);
    double acc = 0.0;
    for (long i = centre - half; i <= centre + half; ++i) {
      if (i < 0 || i >= static_cast<long>(n)) continue;
      const double d = x - static_cast<double>(i);
      if (std::abs(d) >= half) continue;
      const double arg = std::numbers::pi * cutoff * d;
      const double sinc = d == 0.0 ? 1.0 : std::sin(arg) / arg;
      const double hann = 0.5 + 0.5 * std::cos(std::numbers::pi * d / half);
      acc += mono[i] * cutoff * sinc * hann;
    }
    out.push_back(acc);
  }
  return out;
}

struct Fixture {
  const char* name;
  int rate;
  std::vector<int> coded;  // ffmpeg channel of each coded channel
  bool fullBand;           // also held to the limit over the whole band
  double limitDb = -60.0;  // difference energy allowed on the analysis stream
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

class Ac3MatchesFfmpeg : public ::testing::TestWithParam<Fixture> {};

TEST_P(Ac3MatchesFfmpeg, WithinItsLimit) {
  const Fixture& f = GetParam();
  const auto stream = test::readBytes(test::fixture(f.name));
  ASSERT_FALSE(stream.empty());
  const Planes got = decodeStream(stream, static_cast<int>(f.coded.size()));
  const std::string base(f.name);
  const Planes want = readReference(base.substr(0, base.rfind('.')) + ".f32", f.coded);
  ASSERT_EQ(got[0].size(), want[0].size());
  const double analysis = differenceDb(analysisStream(got, f.rate), analysisStream(want, f.rate));
  const double full = differenceDb(flatten(got), flatten(want));
  EXPECT_LT(analysis, f.limitDb);
  if (f.fullBand) {
    EXPECT_LT(full, -60.0);
  }
  RecordProperty("analysis_db", std::to_string(analysis));
  RecordProperty("full_band_db", std::to_string(full));
}

// ffmpeg's 5.1 order is L R C LFE Ls Rs; coded order is L C R Ls Rs LFE.
const std::vector<int> kCoded51 = {0, 2, 1, 4, 5, 3};

INSTANTIATE_TEST_SUITE_P(Fixtures, Ac3MatchesFfmpeg,
                         ::testing::Values(Fixture{"ac3_48k_mono.ac3", 48000, {0}, false},
                                           Fixture{"ac3_44k_stereo.ac3", 44100, {0, 1}, false},
                                           Fixture{"ac3_32k_51.ac3", 32000, kCoded51, false},
                                           Fixture{"ac3_cpl_96k.ac3", 48000, {0, 1}, false},
                                           Fixture{"ac3_51_tones.ac3", 48000, kCoded51, false},
                                           Fixture{"ac3_640k.ac3", 48000, {0, 1}, true},
                                           Fixture{"eac3_48000_stereo.eac3", 48000, {0, 1}, false, -72.0},
                                           Fixture{"eac3_48000_51.eac3", 48000, kCoded51, false, -72.0},
                                           Fixture{"eac3_44100_stereo.eac3", 44100, {0, 1}, false, -72.0},
                                           Fixture{"eac3_44100_51.eac3", 44100, kCoded51, false, -72.0},
                                           Fixture{"eac3_32000_stereo.eac3", 32000, {0, 1}, false, -72.0},
                                           Fixture{"eac3_32000_51.eac3", 32000, kCoded51, false, -72.0}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           return name.replace(name.find('.'), 1, "_");
                         });

// Level of one frequency in a plane (Goertzel), relative to the plane's RMS.
double toneShare(const std::vector<float>& x, double freq, int rate) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  double s1 = 0.0, s2 = 0.0, energy = 0.0;
  for (float v : x) {
    const double s = v + 2.0 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
    energy += v * v;
  }
  const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
  return energy > 0.0 ? 2.0 * power / (x.size() * energy) : 0.0;
}

TEST(Ac3Decoder, FiveOneInCodedOrder) {
  const auto stream = test::readBytes(test::fixture("ac3_51_tones.ac3"));
  const double tones[6] = {300, 700, 500, 900, 1100, 60};  // L C R Ls Rs LFE
  const Planes six = decodeStream(stream, 6);
  for (int ch = 0; ch < 6; ++ch) EXPECT_GT(toneShare(six[ch], tones[ch], 48000), 0.9) << "channel " << ch;
  const Planes two = decodeStream(stream, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_GT(toneShare(two[0], 300, 48000), 0.9);
  EXPECT_GT(toneShare(two[1], 700, 48000), 0.9);
}

// ffmpeg's encoder never switches to short blocks, so the test sets blksw in block 0 of every
// frame of a mono stream (a flag that changes no field lengths) and has ffmpeg decode the result.
TEST(Ac3Decoder, ShortBlocksMatchFfmpeg) {
  const auto original = test::readBytes(test::fixture("ac3_48k_mono.ac3"));
  auto stream = original;
  for (const auto& [at, size] : test::splitSyncframes(stream)) {
    Bits bsi{stream.data() + at, size, 40 + 8};  // 1/0 bit-stream information after bsid, bsmod
    ASSERT_EQ(bsi.get(3), 1u);                   // acmod
    bsi.get(6);                                  // lfeon, dialnorm
    if (bsi.get(1)) bsi.get(8);                  // compr
    if (bsi.get(1)) bsi.get(8);                  // langcod
    if (bsi.get(1)) bsi.get(7);                  // mixlevel, roomtyp
    bsi.get(2);
    ASSERT_EQ(bsi.get(3), 0u);  // no time codes, no additional information
    stream[at + bsi.pos / 8] |= static_cast<uint8_t>(0x80 >> (bsi.pos % 8));
  }
  test::TempDir dir;
  const auto ac3 = dir.path() / "short.ac3", f32 = dir.path() / "short.f32";
  std::ofstream(ac3, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
  const std::string cmd =
      "ffmpeg -nostdin -loglevel error -y -drc_scale 0 -i " + ac3.string() + " -f f32le " + f32.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto ref = test::readBytes(f32);
  std::vector<double> want(ref.size() / 4);
  for (size_t i = 0; i < want.size(); ++i) want[i] = reinterpret_cast<const float*>(ref.data())[i];
  const Planes got = decodeStream(stream, 1);
  EXPECT_LT(differenceDb(std::vector<double>(got[0].begin(), got[0].end()), want), -60.0);
  // The flag really changed the transform.
  const Planes longBlocks = decodeStream(original, 1);
  EXPECT_GT(differenceDb(std::vector<double>(longBlocks[0].begin(), longBlocks[0].end()), want), -30.0);
}

TEST(Ac3Decoder, StereoIntoSixPlanesLeavesFourSilent) {
  const auto stream = test::readBytes(test::fixture("ac3_44k_stereo.ac3"));
  const Planes planes = decodeStream(stream, 6);
  ASSERT_EQ(planes.size(), 6u);
  for (int ch = 0; ch < 6; ++ch) {
    ASSERT_EQ(planes[ch].size(), planes[0].size());
    double energy = 0.0;
    for (float v : planes[ch]) energy += v * v;
    if (ch < 2) {
      EXPECT_GT(energy, 1.0);
    } else {
      EXPECT_EQ(energy, 0.0);
    }
  }
}

class Ac3Robustness : public ::testing::Test {
 protected:
  void SetUp() override {
    stream = test::readBytes(test::fixture("ac3_51_tones.ac3"));
    frames = test::splitSyncframes(stream);
    ASSERT_GE(frames.size(), 4u);
  }
  std::vector<uint8_t> frame(size_t index) const {
    const auto [at, size] = frames[index];
    return {stream.begin() + at, stream.begin() + at + size};
  }
  std::vector<uint8_t> stream;
  std::vector<std::pair<size_t, size_t>> frames;
};

TEST_F(Ac3Robustness, PacketCases) {
  const auto f1 = frame(1), f2 = frame(2);
  std::vector<uint8_t> garbage = {0x00, 0x0B, 0x00, 0x77, 0x12, 0x0B};
  garbage.insert(garbage.end(), f1.begin(), f1.end());
  std::vector<uint8_t> two = f1;
  two.insert(two.end(), f2.begin(), f2.end());
  std::vector<uint8_t> oneAndHalf = f1;
  oneAndHalf.insert(oneAndHalf.end(), f2.begin(), f2.begin() + f2.size() / 2);
  const std::vector<uint8_t> six(f1.begin(), f1.begin() + 6);
  const std::vector<uint8_t> cut(f1.begin(), f1.end() - 1);

  struct Case {
    const char* what;
    const std::vector<uint8_t>* bytes;
    bool ok;
    size_t samples;
  } cases[] = {
      {"garbage before the sync word", &garbage, true, 1536},
      {"two frames", &two, true, 3072},
      {"a frame and a half", &oneAndHalf, true, 1536},
      {"six bytes", &six, false, 0},
      {"a frame cut short", &cut, false, 0},
  };
  for (const auto& c : cases) {
    auto decoder = makeDecoder(6);
    Planes planes;
    EXPECT_EQ(decoder->decode(c.bytes->data(), c.bytes->size(), planes), c.ok) << c.what;
    EXPECT_EQ(planes.empty() ? 0 : planes[0].size(), c.samples) << c.what;
  }

  // The frame found behind garbage decodes exactly as the clean frame.
  auto clean = makeDecoder(6), dirty = makeDecoder(6);
  Planes a, b;
  clean->decode(f1.data(), f1.size(), a);
  dirty->decode(garbage.data(), garbage.size(), b);
  EXPECT_EQ(a, b);
}

// Declaring a shorter frame size puts the frame end inside block 3, which then runs out of bits.
TEST_F(Ac3Robustness, FailedBlockLeavesEarlierBlocksAndNextFrame) {
  auto reference = makeDecoder(6);
  Planes want;
  for (size_t i = 0; i < 3; ++i) reference->decode(stream.data() + frames[i].first, frames[i].second, want);

  std::vector<uint8_t> damaged = frame(1);
  ASSERT_EQ(damaged.size(), 1792u);                             // 448 kbit/s
  damaged[4] = static_cast<uint8_t>((damaged[4] & 0xC0) | 26);  // 1280 bytes (320 kbit/s)
  damaged.resize(1280);
  auto decoder = makeDecoder(6);
  Planes got;
  const auto f0 = frame(0), f2 = frame(2);
  ASSERT_TRUE(decoder->decode(f0.data(), f0.size(), got));
  ASSERT_TRUE(decoder->decode(damaged.data(), damaged.size(), got));
  ASSERT_TRUE(decoder->decode(f2.data(), f2.size(), got));
  ASSERT_EQ(got[0].size(), 3u * 1536);

  for (int ch = 0; ch < 6; ++ch) {
    for (size_t n = 0; n < 1536 + 768; ++n) ASSERT_EQ(got[ch][n], want[ch][n]) << ch << " " << n;
    for (size_t n = 1536 + 768; n < 3072; ++n) ASSERT_EQ(got[ch][n], 0.0f) << ch << " " << n;
  }
  // The next frame's first block overlaps with block 2's tail; from its second block on it is
  // the undamaged signal again.
  const std::vector<double> tailGot(got[0].begin() + 3072 + 256, got[0].end());
  const std::vector<double> tailWant(want[0].begin() + 3072 + 256, want[0].end());
  EXPECT_LT(differenceDb(tailGot, tailWant), -60.0);
}

TEST(Ac3Decoder, ResetDropsTheOverlap) {
  const auto stream = test::readBytes(test::fixture("ac3_48k_mono.ac3"));
  const auto frames = test::splitSyncframes(stream);
  auto continued = makeDecoder(1), fresh = makeDecoder(1);
  Planes skip, a, b;
  continued->decode(stream.data() + frames[0].first, frames[0].second, skip);
  continued->reset();
  continued->decode(stream.data() + frames[5].first, frames[5].second, a);
  fresh->decode(stream.data() + frames[5].first, frames[5].second, b);
  const std::vector<double> firstA(a[0].begin(), a[0].begin() + 256), firstB(b[0].begin(), b[0].begin() + 256);
  EXPECT_LT(differenceDb(firstA, firstB), -60.0);
}

TEST(Ac3Decoder, FactoryAndSelection) {
  std::string err;
  CodecParams params;
  for (int channels : {0, 7}) {
    params.channels = channels;
    EXPECT_FALSE(makeAc3Decoder(params, err));
    EXPECT_EQ(err, "AC-3: unsupported channel count");
  }
  params.channels = 1;
  EXPECT_EQ(makeAc3Decoder(params, err)->latency(), 0);

  ::unsetenv("QVL_AC3_OWN");
  EXPECT_FALSE(ac3OwnDecoderChosen());
  ::setenv("QVL_AC3_OWN", "", 1);
  EXPECT_TRUE(ac3OwnDecoderChosen());
  ::unsetenv("QVL_AC3_OWN");
}

// The decoder's window against the standard's printed table (five decimals).
TEST(Ac3Decoder, WindowMatchesThePrintedTable) {
  EXPECT_LT(ac3WindowError(), 1e-5);
  const Ac3Decoder decoder(2);
  for (int n = 0; n < 256; ++n) EXPECT_NEAR(decoder.window[n], ac3::kWindowTable[n], 1e-5) << n;
}

TEST(Ac3Bits, OverrunTable) {
  const uint8_t bytes[2] = {0xA5, 0x3C};
  struct Case {
    size_t pos;
    int n;
    uint32_t value;
    size_t after;
    bool overrun;
  } cases[] = {
      {0, 8, 0xA5, 8, false},  {4, 8, 0x53, 12, false}, {0, 16, 0xA53C, 16, false},
      {12, 4, 0xC, 16, false}, {12, 8, 0xC0, 20, true}, {16, 3, 0, 19, true},
      {0, 0, 0, 0, false},     {3, -1, 0, 3, false},    {0, 32, 0xA53C0000, 32, true},
  };
  for (const auto& c : cases) {
    Bits bits{bytes, 2, c.pos};
    EXPECT_EQ(bits.get(c.n), c.value) << c.pos << "+" << c.n;
    EXPECT_EQ(bits.pos, c.after);
    EXPECT_EQ(bits.overrun, c.overrun);
  }
  // The flag stays raised for the rest of the frame.
  Bits bits{bytes, 2, 14};
  bits.get(4);
  bits.pos = 0;
  bits.get(8);
  EXPECT_TRUE(bits.overrun);
}

}  // namespace
}  // namespace qvl::audio::detail

namespace qvl::audio::detail {
namespace {

// Raising a band's mask by d is the same as lowering the SNR offset by d there, and csnroffst
// moves the offset in steps of 64: a delta segment must equal a csnroffst change of -d/64 inside
// its bands and nothing outside them.
TEST(Ac3BitAllocation, DeltaSegmentsActLikeAnOffsetChangeInTheirBands) {
  Ac3Decoder dec(1);
  for (int bin = 0; bin < 256; ++bin) dec.exps[0][bin] = (bin * 7 + bin / 9) % 19;
  dec.sdcycod = 2;
  dec.fdcycod = 1;
  dec.sgaincod = 1;
  dec.dbpbcod = 2;
  dec.floorcod = 4;
  dec.fgaincod[0] = 4;
  dec.fsnroffst[0] = 5;
  auto allocateWith = [&](int csnroffst, const Ac3Decoder::Delta& delta) {
    dec.csnroffst = csnroffst;
    dec.deltas[0] = delta;
    std::vector<int> bap(256, -1);
    dec.allocate(0, 0, 253, bap.data(), false, false);
    return bap;
  };
  auto bandOf = [](int bin) {
    static const int kStarts[] = {28, 31, 34, 37,  40,  43,  46,  49,  55,  61,  67, 73,
                                  79, 85, 97, 109, 121, 133, 157, 181, 205, 229, 253};
    int band = std::min(bin, 28);
    for (int s : kStarts) band += bin >= s && s > 28 ? 1 : 0;
    return band;
  };
  struct Case {
    int offset, length, value, first, last;  // bands first..last are changed
  } cases[] = {
      {30, 10, 0, 30, 39}, {30, 10, 1, 30, 39}, {30, 10, 2, 30, 39}, {30, 10, 3, 30, 39}, {30, 10, 4, 30, 39},
      {30, 10, 5, 30, 39}, {30, 10, 6, 30, 39}, {30, 10, 7, 30, 39}, {40, 15, 7, 40, 49},  // stops at the last band
      {52, 3, 7, 1, 0},  // starts beyond the last band: nothing
      {30, 0, 7, 1, 0},  // no length: nothing
  };
  const Ac3Decoder::Delta none;
  const std::vector<int> plain = allocateWith(30, none);
  for (const auto& c : cases) {
    Ac3Decoder::Delta delta;
    delta.mode = 1;
    delta.segments = 1;
    delta.offsets[0] = c.offset;
    delta.lengths[0] = c.length;
    delta.values[0] = c.value;
    const int d = c.value >= 4 ? c.value - 3 : c.value - 4;  // in steps of 128 = 2 csnroffst steps
    const std::vector<int> got = allocateWith(30, delta);
    const std::vector<int> shifted = allocateWith(30 - 2 * d, none);
    int changed = 0;
    for (int bin = 0; bin < 253; ++bin) {
      const int band = bandOf(bin);
      const bool inside = band >= c.first && band <= c.last;
      ASSERT_EQ(got[bin], inside ? shifted[bin] : plain[bin]) << "value " << c.value << " bin " << bin;
      changed += got[bin] != plain[bin] ? 1 : 0;
    }
    EXPECT_EQ(changed > 0, c.first <= c.last) << "value " << c.value;
  }
}

}  // namespace
}  // namespace qvl::audio::detail
