// E-AC-3 (Annex E) frames: bit-stream information, audio-frame information and spectral extension.
#include <algorithm>
#include <cmath>

#include "audio/ac3/ac3_decoder.h"
#include "audio/ac3/ac3_tables.h"

namespace qvl::audio::detail {
namespace {

// As in the block decoder, 0 means that a block keeps the earlier exponents; the hybrid-transform
// test below counts the blocks that differ from it.
constexpr int kReuse = 0;

// Default coupling and spectral-extension band structures (sub-bands merged with their predecessor).
constexpr bool kDefaultCplBndStrc[18] = {false, false, false, false, false, false, false, false, true,
                                         false, true,  true,  false, true,  true,  true,  true,  true};
constexpr bool kDefaultSpxBndStrc[17] = {false, false, false, false, false, false, false, false, true,
                                         false, true,  false, true,  false, true,  false, true};

}  // namespace

void Ac3Decoder::decodeEac3Frame(const uint8_t* frameData, size_t frameBytes, std::vector<std::vector<float>>& planes) {
  const int type = frameData[2] >> 6;
  const int substreamid = (frameData[2] >> 3) & 7;
  // Tested on the raw bytes before any member changes, so a skipped frame adds no samples and
  // leaves the state for the next one intact.
  if (type == 1 || substreamid != 0) return;  // dependent or additional substreams are not decoded
  Bits bits{frameData, frameBytes, 16};
  const bool decodable = startEac3Frame(bits);
  // Grown after the header because numBlocks is set there, even on failure; an undecodable frame
  // then still takes up its time as silence.
  const size_t start = growPlanes(planes, 256u * numBlocks);
  if (decodable) runBlocks(bits, planes, start);
}

bool Ac3Decoder::startEac3Frame(Bits& bits) {
  strmtyp = static_cast<int>(bits.get(2));
  bits.get(3 + 11);  // substreamid, frmsiz
  fscod = static_cast<int>(bits.get(2));
  const int code = static_cast<int>(bits.get(2));
  // Rate code 3 turns the next two bits into a second rate code and implies six blocks; otherwise
  // they select the block count.
  if (fscod == 3) {
    fscod2 = code;
    numBlocks = 6;
  } else {
    fscod2 = -1;
    numBlocks = ac3::kBlocks[code];
  }
  if (fscod2 == 3) return false;
  isEac3 = true;
  if (!readEac3Headers(bits) || bits.overrun) return false;
  startBlocks();
  return true;
}

// Many fields are consumed just to keep the position right, since one wrong width would shift
// everything behind it. What the blocks need goes into frame, which is rewritten here for each
// frame.
bool Ac3Decoder::readEac3Headers(Bits& bits) {
  // bsi() from acmod on
  const int numblkscod = numBlocks == 6 ? 3 : numBlocks - 1;
  acmod = static_cast<int>(bits.get(3));
  lfeon = bits.get(1) != 0;
  nfchans = ac3::kNfChans[acmod];
  bits.get(5);  // bsid
  for (int pass = 0; pass < (acmod == 0 ? 2 : 1); ++pass) {
    bits.get(5);                   // dialnorm
    if (bits.get(1)) bits.get(8);  // compr
  }
  if (strmtyp == 1 && bits.get(1)) bits.get(16);  // chanmap
  if (bits.get(1)) {                              // mixmdate
    if (acmod > 2) bits.get(2);                   // dmixmod
    if ((acmod & 1) && acmod > 2) bits.get(6);    // ltrtcmixlev, lorocmixlev
    if (acmod & 4) bits.get(6);                   // ltrtsurmixlev, lorosurmixlev
    if (lfeon && bits.get(1)) bits.get(5);        // lfemixlevcod
    if (strmtyp == 0) {
      if (bits.get(1)) bits.get(6);                // pgmscl
      if (acmod == 0 && bits.get(1)) bits.get(6);  // pgmscl2
      if (bits.get(1)) bits.get(6);                // extpgmscl
      switch (bits.get(2)) {                       // mixdef
        case 1:
          bits.get(5);
          break;
        case 2:
          bits.get(12);
          break;
        case 3:
          // This form carries its own length: a value of 4 skips 6 bytes.
          bits.skip((bits.get(5) + 2) * 8u);
          break;
        default:
          break;
      }
      if (acmod < 2) {
        if (bits.get(1)) bits.get(14);                // panmean, paninfo
        if (acmod == 0 && bits.get(1)) bits.get(14);  // panmean2, paninfo2
      }
      if (bits.get(1)) {  // frmmixcfginfoe
        if (numblkscod == 0) {
          bits.get(5);
        } else {
          for (int blk = 0; blk < numBlocks; ++blk)
            if (bits.get(1)) bits.get(5);
        }
      }
    }
  }
  if (bits.get(1)) {  // infomdate
    bits.get(5);      // bsmod, copyrightb, origbs
    if (acmod == 2) bits.get(4);
    if (acmod >= 6) bits.get(2);
    if (bits.get(1)) bits.get(8);
    if (acmod == 0 && bits.get(1)) bits.get(8);
    if (fscod < 3) bits.get(1);  // sourcefscod
  }
  if (strmtyp == 0 && numblkscod != 3) bits.get(1);  // convsync
  if (strmtyp == 2) {
    // With six blocks the flag is implied and takes no bit.
    const bool blkid = numblkscod == 3 || bits.get(1) != 0;
    if (blkid) bits.get(6);  // frmsizecod
  }
  if (bits.get(1)) bits.skip((bits.get(6) + 1) * 8u);  // addbsi

  // audfrm()
  bool expstre = true, ahte = false;
  if (numBlocks == 6) {
    expstre = bits.get(1) != 0;
    ahte = bits.get(1) != 0;
  }
  frame.snroffststr = static_cast<int>(bits.get(2));
  const bool transproce = bits.get(1) != 0;
  frame.blkswe = bits.get(1) != 0;
  frame.dithflage = bits.get(1) != 0;
  frame.bamode = bits.get(1) != 0;
  frame.frmfgaincode = bits.get(1) != 0;
  frame.dbaflde = bits.get(1) != 0;
  frame.skipflde = bits.get(1) != 0;
  const bool spxattene = bits.get(1) != 0;

  // All six entries are cleared, whatever the block count, because loops below run over six and
  // must not meet values of an earlier frame.
  for (int blk = 0; blk < 6; ++blk) {
    frame.cplstre[blk] = false;
    frame.cplinu[blk] = false;
  }
  // Block 0 always counts as a new strategy, so readCouplingStrategy resets coupling even in modes
  // that can't use it.
  frame.cplstre[0] = true;
  int ncplblks = 0;
  if (acmod > 1) {
    frame.cplinu[0] = bits.get(1) != 0;
    for (int blk = 1; blk < numBlocks; ++blk) {
      frame.cplstre[blk] = bits.get(1) != 0;
      // Without a new strategy a block inherits the coupling state of the one before.
      frame.cplinu[blk] = frame.cplstre[blk] ? bits.get(1) != 0 : frame.cplinu[blk - 1];
    }
    for (int blk = 0; blk < numBlocks; ++blk) ncplblks += frame.cplinu[blk] ? 1 : 0;
  }

  if (expstre) {
    for (int blk = 0; blk < numBlocks; ++blk) {
      frame.cplexpstr[blk] = frame.cplinu[blk] ? static_cast<int>(bits.get(2)) : kReuse;
      for (int ch = 0; ch < nfchans; ++ch) frame.chexpstr[blk][ch] = static_cast<int>(bits.get(2));
    }
  } else {
    if (acmod > 1 && ncplblks > 0) {
      // A single 5-bit code selects a row of six strategies. This path needs six blocks, as
      // expstre can be false only then.
      const int code = static_cast<int>(bits.get(5));
      for (int blk = 0; blk < 6; ++blk) frame.cplexpstr[blk] = frame.cplinu[blk] ? ac3::kFrmExpStr[code][blk] : kReuse;
    } else {
      for (int& s : frame.cplexpstr) s = kReuse;
    }
    for (int ch = 0; ch < nfchans; ++ch) {
      const int code = static_cast<int>(bits.get(5));
      for (int blk = 0; blk < 6; ++blk) frame.chexpstr[blk][ch] = ac3::kFrmExpStr[code][blk];
    }
  }
  for (int blk = 0; blk < numBlocks; ++blk) frame.lfeexpstr[blk] = lfeon ? static_cast<int>(bits.get(1)) : kReuse;
  if (strmtyp == 0) {
    const bool convexpstre = numBlocks == 6 || bits.get(1) != 0;
    // At most 5 * 5 = 25 bits, taken in one read.
    if (convexpstre) bits.get(5 * nfchans);
  }

  for (int& s : frame.ahtState) s = 0;
  // A row qualifies when its exponents are sent exactly once in the frame, since one set must
  // serve all six blocks. The choice bit exists just for qualifying rows, so a wrong count would
  // misplace the reader.
  if (ahte) {
    // The coupling row must be in use in all six blocks, and a new coupling strategy counts like
    // new exponents because it may move the range.
    if (ncplblks == 6) {
      int regenerations = 0;
      for (int blk = 0; blk < 6; ++blk)
        if (frame.cplstre[blk] || frame.cplexpstr[blk] != kReuse) ++regenerations;
      if (regenerations == 1 && bits.get(1)) frame.ahtState[kCplRow] = 1;
    }
    for (int ch = 0; ch < nfchans; ++ch) {
      int regenerations = 0;
      for (int blk = 0; blk < 6; ++blk) regenerations += frame.chexpstr[blk][ch] != kReuse ? 1 : 0;
      if (regenerations == 1 && bits.get(1)) frame.ahtState[ch] = 1;
    }
    if (lfeon) {
      int regenerations = 0;
      for (int blk = 0; blk < 6; ++blk) regenerations += frame.lfeexpstr[blk] != kReuse ? 1 : 0;
      if (regenerations == 1 && bits.get(1)) frame.ahtState[kLfeRow] = 1;
    }
  }

  // Under strategy 0 this one pair serves every block; readBitAllocationInfo copies it to the
  // rows.
  if (frame.snroffststr == 0) {
    frame.frmcsnroffst = static_cast<int>(bits.get(6));
    frame.frmfsnroffst = static_cast<int>(bits.get(4));
  }
  if (transproce) {
    for (int ch = 0; ch < nfchans; ++ch)
      if (bits.get(1)) bits.get(18);  // transient pre-noise processing is not applied
  }
  // Runs over all five channels so that those absent from this frame lose old settings; the &&
  // keeps them from taking bits.
  for (int ch = 0; ch < 5; ++ch) {
    frame.chinspxatten[ch] = spxattene && ch < nfchans && bits.get(1) != 0;
    frame.spxattencod[ch] = frame.chinspxatten[ch] ? static_cast<int>(bits.get(5)) : 0;
  }
  if (numBlocks > 1 && bits.get(1)) {  // blkstrtinfo
    // Recovers the size field from the byte count. A 1536-byte frame gives 767, whose log rounds
    // down to 9, so six blocks skip 5 * 14 = 70 bits.
    const size_t frmsiz = bits.size / 2 - 1;
    const int log2Size = static_cast<int>(std::floor(std::log2(static_cast<double>(frmsiz))));
    bits.skip(static_cast<size_t>(numBlocks - 1) * (log2Size + 5));
  }

  // Each frame starts afresh: the first coordinates and leak values after this come without a
  // presence bit.
  for (int ch = 0; ch < 5; ++ch) {
    frame.firstspxcos[ch] = true;
    frame.firstcplcos[ch] = true;
  }
  frame.firstcplleak = true;
  // The default structures return with each frame, so one sent by a block lasts until the frame
  // ends at most.
  std::copy(std::begin(kDefaultCplBndStrc), std::end(kDefaultCplBndStrc), cplbndstrc);
  std::copy(std::begin(kDefaultSpxBndStrc), std::end(kDefaultSpxBndStrc), spxbndstrc);
  return true;
}

// Reads the extension's range and bands when renewed, then each channel's scale and noise mix.
// Block 0 always renews the strategy; later blocks may keep it and still send new coordinates.
bool Ac3Decoder::readSpectralExtension(Bits& bits, int blk) {
  if (blk == 0 || bits.get(1)) {
    spxinu = bits.get(1) != 0;
    if (!spxinu) {
      for (int ch = 0; ch < 5; ++ch) {
        chinspx[ch] = false;
        frame.firstspxcos[ch] = true;
      }
    } else {
      for (int ch = 0; ch < nfchans; ++ch) chinspx[ch] = acmod == 1 || bits.get(1) != 0;
      spxstrtf = static_cast<int>(bits.get(2));
      spxbegf = static_cast<int>(bits.get(3));
      const int spxendf = static_cast<int>(bits.get(3));
      // Steps widen from one sub-band to two: spxbegf 5, 6 and 7 give 7, 9 and 11.
      spxBegin = spxbegf < 6 ? spxbegf + 2 : 2 * spxbegf - 3;
      spxEnd = spxendf < 3 ? spxendf + 5 : 2 * spxendf + 3;
      // The extension needs at least one sub-band of its own, and one below it to copy from.
      if (spxEnd <= spxBegin || spxBegin <= spxstrtf) return false;
      if (bits.get(1))
        for (int sb = spxBegin + 1; sb < spxEnd; ++sb) spxbndstrc[sb] = bits.get(1) != 0;
      // With the default structure, sub-bands 6 to 10 make bands of 12, 24 and 24 bins, as flags 8
      // and 10 merge with their predecessors.
      spxBands = 1;
      spxBandSize[0] = 12;
      for (int sb = spxBegin + 1; sb < spxEnd; ++sb) {
        if (spxbndstrc[sb])
          spxBandSize[spxBands - 1] += 12;
        else
          spxBandSize[spxBands++] = 12;
      }
    }
  }
  if (!spxinu) return true;

  for (int ch = 0; ch < nfchans; ++ch) {
    // A channel outside the extension is re-armed, so its coordinates are implied when it joins
    // again.
    if (!chinspx[ch]) {
      frame.firstspxcos[ch] = true;
      continue;
    }
    bool spxcoe;
    if (frame.firstspxcos[ch]) {
      spxcoe = true;
      frame.firstspxcos[ch] = false;
    } else {
      spxcoe = bits.get(1) != 0;
    }
    if (!spxcoe) continue;
    const int spxblnd = static_cast<int>(bits.get(5));
    const int mstrspxco = static_cast<int>(bits.get(2));
    const double endBin = 25.0 + 12.0 * spxEnd;
    int first = 25 + 12 * spxBegin;
    for (int bnd = 0; bnd < spxBands; ++bnd) {
      const int spxcoexp = static_cast<int>(bits.get(4));
      const int spxcomant = static_cast<int>(bits.get(2));
      // Exponent 15 drops the implied leading one, so a band can be scaled to zero.
      const double mant = spxcoexp == 15 ? spxcomant / 4.0 : (spxcomant + 4) / 8.0;
      spxco[ch][bnd] = std::ldexp(mant, -(spxcoexp + 3 * mstrspxco));
      // The noise share grows with the band's centre and falls with spxblnd. A 12-bin band at 97
      // with an end of 157 and spxblnd 16 gives 103 / 157 - 0.5 = 0.156. The two roots, 0.395 and
      // 0.919, have squares that add up to 1, which keeps the energy.
      const double nratio = std::clamp((first + spxBandSize[bnd] / 2) / endBin - spxblnd / 32.0, 0.0, 1.0);
      spxNoiseBlend[ch][bnd] = std::sqrt(nratio);
      spxSignalBlend[ch][bnd] = std::sqrt(1.0 - nratio);
      first += spxBandSize[bnd];
    }
  }
  return true;
}

// Works in three passes: copy lower bins and measure each band's level, soften the seams, then mix
// in noise and scale. Each pass needs the finished result of the one before for the whole range.
void Ac3Decoder::extendSpectrum(double* coeffs, int ch) {
  const int copyStart = 25 + 12 * spxstrtf;
  const int extStart = 25 + 12 * spxBegin;
  double rms[17];
  bool wrapped[17];
  int copy = copyStart;
  int bin = extStart;
  for (int bnd = 0; bnd < spxBands; ++bnd) {
    const int size = spxBandSize[bnd];
    // A band that doesn't fit below the extension start begins again at the copy start. With
    // source bins 25 to 48 and the position at 37, a 24-bin band would need bins up to 60, so it
    // restarts at 25.
    wrapped[bnd] = copy + size > extStart;
    if (wrapped[bnd]) copy = copyStart;
    double energy = 0.0;
    for (int k = 0; k < size; ++k, ++bin) {
      // A band longer than the source wraps inside as well, so extended bins are not copied again.
      if (copy == extStart) copy = copyStart;
      const double v = bin < 256 ? coeffs[copy] : 0.0;
      if (bin < 256) coeffs[bin] = v;
      energy += v * v;
      ++copy;
    }
    // The level is taken before the notch, so the noise added later follows the band's original
    // strength.
    rms[bnd] = std::sqrt(energy / size);
  }

  if (frame.chinspxatten[ch]) {
    // A notch over the five bins around each border between copied stretches: the extension
    // start and the start of every later band whose copy wrapped around.
    const float* f = ac3::kSpxAttenTab[frame.spxattencod[ch]];
    const float notch[5] = {f[0], f[1], f[2], f[1], f[0]};
    int first = extStart;
    for (int bnd = 0; bnd < spxBands; ++bnd) {
      // The notch also reaches the two bins below the border, which for the first band belong to
      // the coded spectrum.
      if (bnd == 0 || wrapped[bnd])
        for (int k = 0; k < 5 && first - 2 + k < 256; ++k) coeffs[first - 2 + k] *= notch[k];
      first += spxBandSize[bnd];
    }
  }

  bin = extStart;
  for (int bnd = 0; bnd < spxBands; ++bnd) {
    // Noise spread evenly over -0.5 to 0.5 has a variance of 1/12, so the root of 12 brings it to
    // unit level before it takes the band's own.
    const double noiseScale = std::sqrt(12.0) * rms[bnd] * spxNoiseBlend[ch][bnd];
    const double scale = spxco[ch][bnd] * 32.0;
    for (int k = 0; k < spxBandSize[bnd] && bin < 256; ++k, ++bin) {
      const double noise = nextRandom() * 0x1p-24 - 0.5;
      // Bins hold the plain copy up to here; blending and band scale are applied together, so the
      // coordinate acts on copy and noise alike.
      coeffs[bin] = (coeffs[bin] * spxSignalBlend[ch][bnd] + noise * noiseScale) * scale;
    }
  }
}

}  // namespace qvl::audio::detail
