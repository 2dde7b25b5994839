// E-AC-3 frames built bit by bit: stream types, reduced rates, block counts and a failing block.
#include <gtest/gtest.h>

#include "audio/ac3/ac3_decoder.h"
#include "support/ac3_stream.h"
#include "support/bit_writer.h"
#include "support/test_paths.h"

namespace qvl::audio::detail {
namespace {

using Planes = std::vector<std::vector<float>>;

using test::BitWriter;

struct FrameSpec {
  int strmtyp = 0;
  int substreamid = 0;
  int fscod = 0;
  int numblkscod = 0;  // fscod2 when fscod is 3
  bool enhancedCouplingInLastBlock = false;
};

// An independent (strmtyp 0) or dependent (1) 2/0 frame whose first block sends flat exponents
// (0 dB) and no mantissa bits, so every bin is dither: the output is noise of a known level; later
// blocks reuse everything. With enhancedCouplingInLastBlock the last block switches coupling on
// with ecplinu set, which this decoder refuses.
std::vector<uint8_t> eac3Frame(const FrameSpec& spec) {
  const int blocks = (spec.fscod == 3 || spec.numblkscod == 3) ? 6 : spec.numblkscod + 1;
  const int coupledBlock = spec.enhancedCouplingInLastBlock ? blocks - 1 : -1;
  BitWriter w;
  // bsi
  w.put(0x0B77, 16).put(spec.strmtyp, 2).put(spec.substreamid, 3).put(0, 11);  // frmsiz set below
  w.put(spec.fscod, 2).put(spec.numblkscod, 2);
  w.put(2, 3).put(0, 1).put(16, 5);                   // acmod 2/0, no LFE, bsid 16
  w.put(31, 5).put(0, 1);                             // dialnorm, compre
  if (spec.strmtyp == 1) w.put(0, 1);                 // chanmape
  w.put(0, 1).put(0, 1);                              // mixmdate, infomdate
  if (spec.strmtyp == 0 && blocks != 6) w.put(0, 1);  // convsync
  w.put(0, 1);                                        // addbsie
  // audfrm
  if (blocks == 6) w.put(1, 1).put(0, 1);  // expstre, ahte
  w.put(0, 2);                             // snroffststr: one offset for the frame
  w.put(0, 8);                             // transproce .. spxattene
  w.put(coupledBlock == 0, 1);             // cplinu[0]
  for (int blk = 1; blk < blocks; ++blk) {
    w.put(blk == coupledBlock, 1);         // cplstre
    if (blk == coupledBlock) w.put(1, 1);  // cplinu
  }
  for (int blk = 0; blk < blocks; ++blk) {
    if (blk == coupledBlock) w.put(1, 2);   // cplexpstr D15
    const int strategy = blk == 0 ? 1 : 0;  // D15 in block 0, then reuse
    w.put(strategy, 2).put(strategy, 2);
  }
  if (spec.strmtyp == 0) {
    if (blocks == 6)
      w.put(0, 5).put(0, 5);  // convexpstr (convexpstre implied)
    else
      w.put(0, 1);  // convexpstre
  }
  w.put(0, 6).put(0, 4);        // frmcsnroffst, frmfsnroffst: no bits
  if (blocks > 1) w.put(0, 1);  // blkstrtinfoe
  // audblk
  for (int blk = 0; blk < blocks; ++blk) {
    w.put(0, 1);  // dynrnge
    w.put(0, 1);  // spxinu (block 0) or spxstre
    if (blk == coupledBlock) {
      w.put(1, 1);  // ecplinu
      break;
    }
    if (blk == 0) {
      w.put(0, 4);                                 // rematflg
      for (int ch = 0; ch < 2; ++ch) w.put(0, 6);  // chbwcod 0: 73 bins
      for (int ch = 0; ch < 2; ++ch) {
        w.put(0, 4);                                // absexp
        for (int g = 0; g < 24; ++g) w.put(62, 7);  // differences 0, 0, 0
        w.put(0, 2);                                // gainrng
      }
    } else {
      w.put(0, 1);  // rematstr
    }
    w.put(0, 1);  // convsnroffste
  }
  while (w.bytes.size() < 64 || w.bytes.size() % 2) w.put(0, 8);
  std::vector<uint8_t> frame = w.bytes;
  const size_t frmsiz = frame.size() / 2 - 1;
  frame[2] = static_cast<uint8_t>((frame[2] & 0xF8) | (frmsiz >> 8));
  frame[3] = static_cast<uint8_t>(frmsiz & 0xFF);
  return frame;
}

Planes decode(const std::vector<uint8_t>& packet, bool* ok = nullptr) {
  CodecParams params;
  params.channels = 2;
  std::string err;
  auto decoder = makeAc3Decoder(params, err);
  Planes planes;
  const bool result = decoder->decode(packet.data(), packet.size(), planes);
  if (ok) *ok = result;
  return planes;
}

double energy(const std::vector<float>& plane, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to; ++i) e += plane[i] * plane[i];
  return e;
}

TEST(Eac3Frame, SampleCountsByStreamTypeRateAndBlocks) {
  struct Case {
    const char* what;
    FrameSpec spec;
    size_t samples;
    bool audible;
  } cases[] = {
      {"1 block", {0, 0, 0, 0}, 256, true},
      {"2 blocks", {0, 0, 0, 1}, 512, true},
      {"3 blocks", {0, 0, 0, 2}, 768, true},
      {"6 blocks", {0, 0, 0, 3}, 1536, true},
      {"24 kHz (fscod2 0)", {0, 0, 3, 0}, 1536, true},
      {"reserved reduced rate (fscod2 3)", {0, 0, 3, 3}, 1536, false},
      {"dependent substream", {1, 0, 0, 3}, 0, false},
      {"independent substream 1", {0, 1, 0, 3}, 0, false},
  };
  for (const auto& c : cases) {
    bool ok = false;
    const Planes planes = decode(eac3Frame(c.spec), &ok);
    EXPECT_TRUE(ok) << c.what;
    const size_t got = planes.empty() ? 0 : planes[0].size();
    EXPECT_EQ(got, c.samples) << c.what;
    if (got) {
      EXPECT_EQ(energy(planes[0], 0, got) > 0.0, c.audible) << c.what;
    }
  }
}

TEST(Eac3Frame, DependentFrameBesideIndependentOneIsSkipped) {
  std::vector<uint8_t> packet = eac3Frame({0, 0, 0, 2});
  const auto dependent = eac3Frame({1, 0, 0, 3});
  packet.insert(packet.end(), dependent.begin(), dependent.end());
  bool ok = false;
  const Planes planes = decode(packet, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(planes[0].size(), 768u);
}

TEST(Eac3Frame, EnhancedCouplingFailsOnlyItsBlock) {
  FrameSpec spec{0, 0, 0, 2};
  spec.enhancedCouplingInLastBlock = true;
  const Planes planes = decode(eac3Frame(spec));
  ASSERT_EQ(planes[0].size(), 768u);
  for (const auto& plane : planes) {
    EXPECT_GT(energy(plane, 0, 512), 1.0);
    EXPECT_EQ(energy(plane, 512, 768), 0.0);
  }
}

TEST(Eac3Frame, HeaderCutShortLeavesTheFrameSilent) {
  auto frame = eac3Frame({0, 0, 0, 3});
  frame.resize(8);  // the header claims more than the 8 bytes that follow the sync word
  frame[2] &= 0xF8;
  frame[3] = 3;
  const Planes planes = decode(frame);
  ASSERT_EQ(planes[0].size(), 1536u);
  EXPECT_EQ(energy(planes[0], 0, 1536), 0.0);
}

// Every 8-byte frame would stand for 1536 samples: a hostile packet packed with them must not
// grow the output in proportion (a 16 MiB packet would ask for tens of gigabytes).
TEST(Eac3Frame, PacketOfTinyFramesIsBounded) {
  auto frame = eac3Frame({0, 0, 0, 3});
  frame.resize(8);
  frame[2] &= 0xF8;
  frame[3] = 3;
  std::vector<uint8_t> packet;
  for (int i = 0; i < 4096; ++i) packet.insert(packet.end(), frame.begin(), frame.end());
  bool ok = false;
  const Planes planes = decode(packet, &ok);
  EXPECT_TRUE(ok);
  ASSERT_FALSE(planes.empty());
  EXPECT_GE(planes[0].size(), 1536u);
  EXPECT_LE(planes[0].size(), 64u * 1536);
}

}  // namespace
}  // namespace qvl::audio::detail
