/*
 * Splits a packet into AC-3 and E-AC-3 syncframes and turns each into planar float samples.
 * decode() finds a frame and passes it to the routine for its format, which reserves silent
 * samples and reads the headers. runBlocks() then decodes each block to coefficients and
 * synthesizes 256 samples per channel over that silence. A block that fails leaves the rest of its
 * frame silent, so output length and timing hold. Window and transform tables are built once in
 * the constructor, while block state and delay lines live on between frames, so frames must arrive
 * in order.
 */
#include "audio/ac3/ac3_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio/ac3/ac3_tables.h"
#include "media/ts/audio_frame_header.h"

namespace qvl::audio::detail {
namespace {

// Containers hand over one syncframe (or one E-AC-3 frame set) per packet. An 8-byte frame
// stands for up to 1536 samples, so a hostile packet packed with them is cut off here instead of
// growing the output by thousands of times its size.
constexpr size_t kMaxPacketSamples = 32 * 1536;

// The Kaiser-Bessel-derived window (alpha 5, 256-sample kernel), first half, in double precision.
void computeWindow(double (&w)[256]) {
  constexpr double kK = (5.0 * std::numbers::pi / 128.0) * (5.0 * std::numbers::pi / 128.0);
  double cum[257];
  double running = 0.0;
  for (int n = 0; n <= 256; ++n) {
    // This is half the Bessel function's argument, and the loop sums the series of I0, whose terms
    // are (x^j / j!)^2. It stops once a term no longer matters at about 1e-12.
    const double x = 0.5 * std::sqrt((256.0 - n) * n * kK);
    double sum = 1.0, term = 1.0;
    for (int j = 1; j <= 49; ++j) {
      term *= (x / j) * (x / j);
      sum += term;
      if (term < 1e-12 * sum) break;
    }
    running += sum;
    cum[n] = running;
  }
  // Dividing by the sum of all 257 kernel values makes w[n]^2 + w[255 - n]^2 equal 1, because the
  // kernel is symmetric.
  for (int n = 0; n < 256; ++n) w[n] = std::sqrt(cum[n] / cum[256]);
}

}  // namespace

bool ac3OwnDecoderChosen() { return std::getenv("QVL_AC3_OWN") != nullptr; }

double ac3WindowError() {
  double w[256];
  computeWindow(w);
  double largest = 0.0;
  for (int n = 0; n < 256; ++n) largest = std::max(largest, std::abs(w[n] - ac3::kWindowTable[n]));
  return largest;
}

std::unique_ptr<PacketDecoder> makeAc3Decoder(const CodecParams& params, std::string& err) {
  if (params.channels < 1 || params.channels > 6) {
    err = "AC-3: unsupported channel count";
    return nullptr;
  }
  return std::make_unique<Ac3Decoder>(params.channels);
}

Ac3Decoder::Ac3Decoder(int channelCount) : channels(channelCount) {
  double w[256];
  computeWindow(w);
  for (int n = 0; n < 256; ++n) window[n] = static_cast<float>(w[n]);
  for (int k = 0; k < 128; ++k) {
    // The angle is 2π(8k + 1) / (8N) with N = 512; the loop below uses N = 256.
    const double a = 2.0 * std::numbers::pi * (8 * k + 1) / 4096.0;
    preCos512[k] = -std::cos(a);
    preSin512[k] = -std::sin(a);
  }
  for (int k = 0; k < 64; ++k) {
    const double a = 2.0 * std::numbers::pi * (8 * k + 1) / 2048.0;
    preCos256[k] = -std::cos(a);
    preSin256[k] = -std::sin(a);
    fftCos[k] = std::cos(2.0 * std::numbers::pi * k / 128.0);
    fftSin[k] = std::sin(2.0 * std::numbers::pi * k / 128.0);
  }
}

// Only the delay lines are cleared. The random generator runs on, so dither after a reset differs
// from that of a new decoder.
void Ac3Decoder::reset() {
  for (auto& line : delay)
    for (float& v : line) v = 0.0f;
}

// The first plane's length sets the start for all, so planes added here are filled with zeros up
// to the common length.
size_t Ac3Decoder::growPlanes(std::vector<std::vector<float>>& planes, size_t samples) const {
  const size_t start = planes.empty() ? 0 : planes[0].size();
  if (planes.size() < static_cast<size_t>(channels)) planes.resize(channels);
  for (auto& plane : planes) plane.resize(start + samples, 0.0f);
  return start;
}

bool Ac3Decoder::decode(const uint8_t* data, size_t size, std::vector<std::vector<float>>& planes) {
  if (size < 7) return false;
  size_t i = 0;
  int accepted = 0;
  const size_t before = planes.empty() ? 0 : planes[0].size();
  while (i + 7 <= size) {
    // Tested before each frame, so the last one accepted may still go somewhat over the limit.
    if (!planes.empty() && planes[0].size() - before >= kMaxPacketSamples) break;
    // Without a sync word the scan moves on one byte, which also finds frames after junk.
    if (data[i] != 0x0B || data[i + 1] != 0x77) {
      ++i;
      continue;
    }
    const uint8_t bsidByte = data[i + 5];
    // The top five bits hold bsid in both formats: below 88 means 10 or less (AC-3), below 136
    // means 11 to 16 (E-AC-3).
    if (bsidByte < 88) {
      const int frmsizecod = data[i + 4] & 0x3F;
      const int code = data[i + 4] >> 6;
      if (frmsizecod >= 38 || code == 3) {
        ++i;
        continue;
      }
      const size_t frameBytes = 2u * media::ts::kAc3FrameWords[frmsizecod][code];
      // A frame cut off by the packet end stops the scan; frames decoded before it still count.
      if (frameBytes > size - i) break;
      decodeAc3Frame(data + i, frameBytes, planes);
      ++accepted;
      i += frameBytes;
    } else if (bsidByte < 136) {
      const size_t frmsiz = (static_cast<size_t>(data[i + 2] & 7) << 8) | data[i + 3];
      // The field is the frame's length in 16-bit words minus one, so 3 stands for 8 bytes.
      if (frmsiz < 3) {
        ++i;
        continue;
      }
      const size_t frameBytes = 2 * frmsiz + 2;
      if (frameBytes > size - i) break;
      decodeEac3Frame(data + i, frameBytes, planes);
      ++accepted;
      i += frameBytes;
    } else {
      ++i;
    }
  }
  return accepted > 0;
}

void Ac3Decoder::decodeAc3Frame(const uint8_t* frameData, size_t frameBytes, std::vector<std::vector<float>>& planes) {
  const size_t start = growPlanes(planes, 1536);
  fscod = frameData[4] >> 6;
  fscod2 = -1;
  isEac3 = false;
  numBlocks = 6;
  // An earlier E-AC-3 frame may have left rows marked as read, which would make block() skip their
  // allocation.
  for (int& s : frame.ahtState) s = 0;
  // Bit 40 lies past the sync word, the first checksum and the rate and size byte.
  Bits bits{frameData, frameBytes, 40};
  readAc3Bsi(bits);
  startBlocks();
  runBlocks(bits, planes, start);
}

void Ac3Decoder::readAc3Bsi(Bits& bits) {
  bits.get(5);  // bsid, already classified
  bits.get(3);  // bsmod
  acmod = static_cast<int>(bits.get(3));
  // Odd modes above 1 have a centre beside left and right; bit 2 marks surround channels.
  if ((acmod & 1) && acmod != 1) bits.get(2);  // cmixlev
  if (acmod & 4) bits.get(2);                  // surmixlev
  if (acmod == 2) bits.get(2);                 // dsurmod
  lfeon = bits.get(1) != 0;
  nfchans = ac3::kNfChans[acmod];
  for (int pass = 0; pass < (acmod == 0 ? 2 : 1); ++pass) {
    bits.get(5);                   // dialnorm
    if (bits.get(1)) bits.get(8);  // compr
    if (bits.get(1)) bits.get(8);  // langcod
    if (bits.get(1)) bits.get(7);  // mixlevel, roomtyp
  }
  bits.get(2);                                         // copyrightb, origbs
  if (bits.get(1)) bits.get(14);                       // timecod1
  if (bits.get(1)) bits.get(14);                       // timecod2
  if (bits.get(1)) bits.skip((bits.get(6) + 1) * 8u);  // addbsi
}

void Ac3Decoder::startBlocks() {
  cplinu = false;
  for (auto& d : deltas) d = Delta{};
}

void Ac3Decoder::runBlocks(Bits& bits, std::vector<std::vector<float>>& planes, size_t start) {
  const int nch = nfchans + (lfeon ? 1 : 0);
  double coeffs[6][256];
  float out[256];
  for (int blk = 0; blk < numBlocks; ++blk) {
    // Later blocks build on this one's state, so the frame ends here and its remaining samples
    // stay zero.
    if (!block(bits, blk, coeffs)) return;
    for (int ch = 0; ch < nch; ++ch) {
      const bool shortBlocks = ch < nfchans && blksw[ch];
      synthesize(coeffs[ch], ch, shortBlocks, out);
      // Coded channels beyond the output count are computed but not stored; output planes with no
      // coded channel keep their zeros.
      if (ch < channels) {
        float* dst = planes[ch].data() + start + 256 * blk;
        for (int n = 0; n < 256; ++n) dst[n] = out[n];
      }
    }
  }
}

double Ac3Decoder::nextRandom() {
  // The 32-bit state wraps by design. Dropping the low 8 bits, the weakest of such a generator,
  // leaves 0 to 2^24 - 1, which the callers rescale.
  rngState = rngState * 1664525u + 1013904223u;
  return static_cast<double>(rngState >> 8);
}

}  // namespace qvl::audio::detail
