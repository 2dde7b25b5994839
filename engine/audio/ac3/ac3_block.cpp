// One audio block: side information, exponents, bit allocation, mantissas and reconstruction.
#include <algorithm>
#include <cmath>

#include "audio/ac3/ac3_decoder.h"
#include "audio/ac3/ac3_tables.h"

namespace qvl::audio::detail {
namespace {

// Strategy 0 sends no exponents and keeps the row's earlier ones; strategies 1, 2 and 3 give
// widths of 1, 2 and 4 bins.
constexpr int kReuse = 0;

// Decodes `groups` 7-bit exponent groups into exps[bin...], each exponent covering `width` bins.
void readExponentGroups(Bits& bits, int groups, int width, int reference, int* exps, int bin) {
  // The running sum itself is not clamped, just the stored exponent, so later differences still
  // build on the full sum. Code 62 splits into 2, 2, 2 and gives three differences of 0.
  int r = reference;
  for (int g = 0; g < groups; ++g) {
    const int code = static_cast<int>(bits.get(7));
    const int diffs[3] = {code / 25 - 2, (code % 25) / 5 - 2, code % 5 - 2};
    for (int d : diffs) {
      r += d;
      const int e = std::clamp(r, 0, 24);
      for (int k = 0; k < width && bin < 256; ++k) exps[bin++] = e;
    }
  }
}

// Mantissas of the grouped quantisers (bap 1, 2, 4) are shared across rows within a block.
struct MantissaReader {
  // Groups are stored back to front, so the countdown in read() hands out the value sent first
  // before the others.
  double group1[3], group2[3], group4[2];
  int left1 = 0, left2 = 0, left4 = 0;

  double read(Bits& bits, int bap) {
    switch (bap) {
      case 1:
        if (left1 == 0) {
          // Three base-3 digits share 5 bits. For g = 5 the digits are 0, 1, 2, which read()
          // returns as -2/3, 0 and 2/3 over three calls; the next two calls take no bits.
          const int g = static_cast<int>(bits.get(5));
          group1[2] = (g / 9 - 1) * (2.0 / 3.0);
          group1[1] = ((g % 9) / 3 - 1) * (2.0 / 3.0);
          group1[0] = (g % 3 - 1) * (2.0 / 3.0);
          left1 = 3;
        }
        return group1[--left1];
      case 2:
        if (left2 == 0) {
          const int g = static_cast<int>(bits.get(7));
          group2[2] = (g / 25 - 2) * 0.4;
          group2[1] = ((g % 25) / 5 - 2) * 0.4;
          group2[0] = (g % 5 - 2) * 0.4;
          left2 = 3;
        }
        return group2[--left2];
      case 3:
        // Not grouped: codes 0 to 6 map to -6/7 to 6/7 in steps of 2/7.
        return (static_cast<int>(bits.get(3)) - 3) * (2.0 / 7.0);
      case 4:
        if (left4 == 0) {
          // Two base-11 digits share 7 bits, each mapping to -10/11 to 10/11.
          const int g = static_cast<int>(bits.get(7));
          group4[1] = (g / 11 - 5) * (2.0 / 11.0);
          group4[0] = (g % 11 - 5) * (2.0 / 11.0);
          left4 = 2;
        }
        return group4[--left4];
      case 5:
        return (static_cast<int>(bits.get(4)) - 7) * (2.0 / 15.0);
      default: {
        // Larger pointers hold a plain two's complement fraction. The shift pair copies the sign
        // bit down, so the 5 bits 10110 become -10 before scaling.
        const int n = ac3::kQntzBits[bap];
        const int v = static_cast<int>(bits.get(n) << (32 - n)) >> (32 - n);
        return v * ac3::kPow2Minus[n - 1];
      }
    }
  }
};

}  // namespace

// Fields are taken strictly in stream order, and many are present only if earlier ones say so, so
// the calls below can't be reordered. Blocks must be decoded from 0 upwards because unsent
// parameters keep their value from the block before. On failure coeffs is left unwritten, but the
// block state may already have changed.
bool Ac3Decoder::block(Bits& bits, int blk, double (&coeffs)[6][256]) {
  // An E-AC-3 frame may leave these flags out for all its blocks; the defaults are then long
  // transforms and dither on.
  for (int ch = 0; ch < nfchans; ++ch) blksw[ch] = (!isEac3 || frame.blkswe) ? bits.get(1) != 0 : false;
  for (int ch = 0; ch < nfchans; ++ch) dithflag[ch] = (!isEac3 || frame.dithflage) ? bits.get(1) != 0 : true;
  if (bits.get(1)) bits.get(8);  // dynrng, never applied
  // Mode 0 holds two independent mono programs, so a second range word can follow.
  if (acmod == 0 && bits.get(1)) bits.get(8);

  if (isEac3) {
    if (!readSpectralExtension(bits, blk)) return false;
  } else {
    // The same object may have decoded an E-AC-3 frame before, so a leftover extension must be
    // switched off.
    spxinu = false;
  }
  // This has to follow the spectral extension, whose start can fix the coupling end, and precede
  // rematrixing, whose band count depends on the coupling start.
  if (!readCouplingStrategy(bits, blk)) return false;
  if (cplinu) readCouplingCoordinates(bits);
  if (acmod == 2) readRematrixing(bits, blk);

  // Exponent strategies.
  int cplexpstr = kReuse, chexpstr[5] = {}, lfeexpstr = kReuse;
  // E-AC-3 sends these strategies for the whole frame at once, and readEac3Headers has already
  // stored them.
  if (isEac3) {
    cplexpstr = frame.cplexpstr[blk];
    for (int ch = 0; ch < nfchans; ++ch) chexpstr[ch] = frame.chexpstr[blk][ch];
    lfeexpstr = frame.lfeexpstr[blk];
  } else {
    if (cplinu) cplexpstr = static_cast<int>(bits.get(2));
    for (int ch = 0; ch < nfchans; ++ch) chexpstr[ch] = static_cast<int>(bits.get(2));
    if (lfeon) lfeexpstr = static_cast<int>(bits.get(1));
  }
  // Block 0 must bring new exponents for each row in use; reuse here would pick up those of an
  // earlier frame.
  if (blk == 0) {
    if (cplinu && cplexpstr == kReuse) return false;
    for (int ch = 0; ch < nfchans; ++ch)
      if (chexpstr[ch] == kReuse) return false;
    if (lfeon && lfeexpstr == kReuse) return false;
  }

  // All bandwidths come before the first exponent in the stream, hence a loop of its own. A
  // channel that reuses its exponents keeps its old end as well.
  for (int ch = 0; ch < nfchans; ++ch) {
    if (chexpstr[ch] == kReuse) continue;
    if (cplinu && chincpl[ch]) {
      // A coupled channel codes its own bins up to the coupling start; the shared row supplies the
      // rest.
      endmant[ch] = cplstrtmant;
    } else if (spxinu && chinspx[ch]) {
      endmant[ch] = 25 + 12 * spxBegin;
    } else {
      const int chbwcod = static_cast<int>(bits.get(6));
      // The largest code gives 3 * 60 + 73 = 253 bins, which fits the 256-bin rows.
      if (chbwcod > 60) return false;
      endmant[ch] = 3 * chbwcod + 73;
    }
  }

  if (cplinu && cplexpstr != kReuse) {
    // The coupling row's absolute exponent is just a starting reference at half resolution, and no
    // bin stores it. The range is a multiple of 12 bins, so the division is exact for each width:
    // 216 bins make 72 groups at width 1 or 18 at width 4.
    const int absexp = static_cast<int>(bits.get(4));
    const int width = 1 << (cplexpstr - 1);
    const int groups = (cplendmant - cplstrtmant) / (3 * width);
    readExponentGroups(bits, groups, width, absexp << 1, exps[kCplRow], cplstrtmant);
  }
  for (int ch = 0; ch < nfchans; ++ch) {
    if (chexpstr[ch] == kReuse) continue;
    const int width = 1 << (chexpstr[ch] - 1);
    // Bin 0 has its own 4-bit exponent; the others are rounded up to full groups. With endmant 76
    // and width 4 that is 84 / 12 = 7 groups, whose 84 exponents run past bin 75 without harm, as
    // later steps stop at endmant.
    const int groups = (endmant[ch] - 1 + 3 * width - 3) / (3 * width);
    exps[ch][0] = static_cast<int>(bits.get(4));
    readExponentGroups(bits, groups, width, exps[ch][0], exps[ch], 1);
    bits.get(2);  // gainrng
  }
  if (lfeon && lfeexpstr != kReuse) {
    // One absolute exponent and two groups of three cover the 7 LFE bins.
    exps[kLfeRow][0] = static_cast<int>(bits.get(4));
    readExponentGroups(bits, 2, 1, exps[kLfeRow][0], exps[kLfeRow], 1);
  }

  if (!readBitAllocationInfo(bits, blk)) return false;

  // Bit allocation.
  int bap[7][256];
  // With all SNR offsets at zero no row gets mantissa bits, so the pointers are cleared without
  // running the allocation.
  bool anyOffset = csnroffst != 0;
  for (int ch = 0; ch < nfchans; ++ch) anyOffset |= fsnroffst[ch] != 0;
  if (cplinu) anyOffset |= fsnroffst[kCplRow] != 0;
  if (lfeon) anyOffset |= fsnroffst[kLfeRow] != 0;
  // Rows whose hybrid-transform values were read earlier in the frame need no pointers.
  auto allocateRow = [&](int row, int start, int end, bool useLeak) {
    if (frame.ahtState[row] >= 0) allocate(row, start, end, bap[row], useLeak, frame.ahtState[row] == 1);
  };
  if (anyOffset) {
    for (int ch = 0; ch < nfchans; ++ch) allocateRow(ch, 0, endmant[ch], false);
    if (cplinu) allocateRow(kCplRow, cplstrtmant, cplendmant, true);
    if (lfeon) allocateRow(kLfeRow, 0, 7, false);
  } else {
    for (auto& row : bap) std::fill(std::begin(row), std::end(row), 0);
  }

  // Mantissas.
  double values[7][256];
  bool zero[7][256];
  // A new reader for each block drops unused group values, so a group does not carry over into the
  // next block.
  MantissaReader mantissas;
  bool cplRead = false;
  auto readRow = [&](int row, int start, int end) {
    int& aht = frame.ahtState[row];
    // State 1 reads the row's values for all six blocks here and turns into -1, so this block and
    // the later ones take the branch below. Those values get no zero flag, hence no dither.
    if (aht == 1) {
      if (!readAht(bits, row, start, end, bap[row])) return false;
      aht = -1;
    }
    if (aht == -1) {
      for (int bin = start; bin < end; ++bin) {
        zero[row][bin] = false;
        values[row][bin] = ahtCoefficients[row][bin][blk] * ac3::kPow2Minus[exps[row][bin]];
      }
      return true;
    }
    for (int bin = start; bin < end; ++bin) {
      const int b = bap[row][bin];
      // Pointer 0 takes no bits; the flag tells reconstruct that dither may stand in for the
      // value.
      zero[row][bin] = b == 0;
      values[row][bin] = b == 0 ? 0.0 : mantissas.read(bits, b) * ac3::kPow2Minus[exps[row][bin]];
    }
    return true;
  };
  for (int ch = 0; ch < nfchans; ++ch) {
    if (!readRow(ch, 0, endmant[ch])) return false;
    // The coupling row's mantissas are sent once, right after those of the first coupled channel.
    // Reading them elsewhere would also break up the groups shared between rows.
    if (cplinu && chincpl[ch] && !cplRead) {
      if (!readRow(kCplRow, cplstrtmant, cplendmant)) return false;
      cplRead = true;
    }
  }
  if (lfeon && !readRow(kLfeRow, 0, 7)) return false;
  // Checked before reconstruction, so values read past the frame end don't reach the output.
  if (bits.overrun) return false;

  reconstruct(values, zero, coeffs);
  return !bits.overrun;
}

// Settles which channels are coupled, over which bins and in which bands. Without a new strategy
// everything stays as the previous block left it.
bool Ac3Decoder::readCouplingStrategy(Bits& bits, int blk) {
  bool cplstre;
  if (isEac3) {
    cplstre = frame.cplstre[blk];
    if (cplstre) cplinu = frame.cplinu[blk];
  } else {
    cplstre = bits.get(1) != 0;
    if (!cplstre && blk == 0) return false;
    if (cplstre) cplinu = bits.get(1) != 0;
  }
  if (!cplstre) return true;
  // Switching coupling off also re-arms the first-use flags, so when it returns in E-AC-3 the
  // coordinates and leak values are read without a presence bit.
  if (!cplinu) {
    for (bool& c : chincpl) c = false;
    phsflginu = false;
    for (bool& f : frame.firstcplcos) f = true;
    frame.firstcplleak = true;
    return true;
  }
  if (isEac3 && bits.get(1)) return false;  // enhanced coupling is not supported
  // E-AC-3 stereo sends no channel flags, as both channels are then coupled.
  for (int ch = 0; ch < nfchans; ++ch) chincpl[ch] = (isEac3 && acmod == 2) ? true : bits.get(1) != 0;
  if (acmod == 2) phsflginu = bits.get(1) != 0;
  cplbegf = static_cast<int>(bits.get(4));
  // Coupling ends where the extension begins: spxbegf 4 gives cplendf 2 and an end at bin 97,
  // which is also 25 + 12 * 6.
  if (isEac3 && spxinu)
    cplendf = spxbegf < 6 ? spxbegf - 2 : 2 * spxbegf - 7;
  else
    cplendf = static_cast<int>(bits.get(4));
  // At least one sub-band must remain, and cplendf 15 puts the last one at 17, the final index of
  // the 18-entry arrays.
  if (cplendf > 15 || cplendf + 3 - cplbegf < 1) return false;
  const int lastSub = cplendf + 2;
  // When E-AC-3 omits the structure, the one in force stays: the frame's default or that of an
  // earlier block.
  if (!isEac3 || bits.get(1)) {
    for (int sb = cplbegf + 1; sb <= lastSub; ++sb) cplbndstrc[sb] = bits.get(1) != 0;
  }
  // A set flag merges a sub-band with its predecessor. Flags 0, 1, 0 after the first sub-band give
  // bands 0, 1, 1, 2; ncplbnd is the last index during the loop and becomes the count, 3, after
  // it.
  ncplbnd = 0;
  cplBandOf[cplbegf] = 0;
  for (int sb = cplbegf + 1; sb <= lastSub; ++sb) {
    if (!cplbndstrc[sb]) ++ncplbnd;
    cplBandOf[sb] = ncplbnd;
  }
  ++ncplbnd;
  cplstrtmant = 12 * cplbegf + 37;
  cplendmant = 12 * cplendf + 73;
  return true;
}

void Ac3Decoder::readCouplingCoordinates(Bits& bits) {
  bool anyCoordinates = false;
  for (int ch = 0; ch < nfchans; ++ch) {
    if (!chincpl[ch]) {
      frame.firstcplcos[ch] = true;
      continue;
    }
    bool cplcoe;
    // A channel's first coordinates in E-AC-3 are implied and have no flag bit.
    if (isEac3 && frame.firstcplcos[ch]) {
      cplcoe = true;
      frame.firstcplcos[ch] = false;
    } else {
      cplcoe = bits.get(1) != 0;
    }
    if (!cplcoe) continue;
    anyCoordinates = true;
    const int mstrcplco = static_cast<int>(bits.get(2));
    double bandValue[18];
    for (int bnd = 0; bnd < ncplbnd; ++bnd) {
      const int cplcoexp = static_cast<int>(bits.get(4));
      const int cplcomant = static_cast<int>(bits.get(4));
      // Exponent 15 drops the implied leading one so that values can reach zero. Exponent 2,
      // mantissa 8 and master 1 give 24/32 * 2^-5 = 0.0234.
      const double mant = cplcoexp == 15 ? cplcomant / 16.0 : (cplcomant + 16) / 32.0;
      bandValue[bnd] = std::ldexp(mant, -(cplcoexp + 3 * mstrcplco));
    }
    // Band values are spread over sub-bands, letting reconstruct index by bin position alone.
    for (int sb = cplbegf; sb <= cplendf + 2; ++sb) cplco[ch][sb] = bandValue[cplBandOf[sb]];
  }
  if (acmod == 2) {
    if (!phsflginu) {
      for (bool& f : phsflg) f = false;
    } else if (anyCoordinates) {
      // Phase flags are sent only along with new coordinates; otherwise the old ones hold.
      for (int bnd = 0; bnd < ncplbnd; ++bnd) phsflg[bnd] = bits.get(1) != 0;
    }
  }
}

void Ac3Decoder::readRematrixing(Bits& bits, int blk) {
  const bool rematstr = (isEac3 && blk == 0) || bits.get(1) != 0;
  if (!rematstr) return;
  int bands;
  // Counts the bands that start below the coupled or extended range. Coupling from bin 37 (cplbegf
  // 0) leaves the two bands at 13 and 25.
  if (!cplinu)
    bands = (spxinu && spxbegf <= 1) ? 3 : 4;
  else
    bands = cplbegf == 0 ? 2 : (cplbegf <= 2 ? 3 : 4);
  // The && stops before get(1), so bands beyond the count are cleared without taking a bit.
  for (int b = 0; b < 4; ++b) rematflg[b] = b < bands && bits.get(1) != 0;
}

bool Ac3Decoder::readBitAllocationInfo(Bits& bits, int blk) {
  if (isEac3 && !frame.bamode) {
    sdcycod = 2;
    fdcycod = 1;
    sgaincod = 1;
    dbpbcod = 2;
    floorcod = 7;
  } else {
    const bool baie = bits.get(1) != 0;
    if (!baie && blk == 0) return false;
    if (baie) {
      sdcycod = static_cast<int>(bits.get(2));
      fdcycod = static_cast<int>(bits.get(2));
      sgaincod = static_cast<int>(bits.get(2));
      dbpbcod = static_cast<int>(bits.get(2));
      floorcod = static_cast<int>(bits.get(3));
    }
  }

  if (!isEac3) {
    const bool snroffste = bits.get(1) != 0;
    if (!snroffste && blk == 0) return false;
    if (snroffste) {
      csnroffst = static_cast<int>(bits.get(6));
      if (cplinu) {
        fsnroffst[kCplRow] = static_cast<int>(bits.get(4));
        fgaincod[kCplRow] = static_cast<int>(bits.get(3));
      }
      for (int ch = 0; ch < nfchans; ++ch) {
        fsnroffst[ch] = static_cast<int>(bits.get(4));
        fgaincod[ch] = static_cast<int>(bits.get(3));
      }
      if (lfeon) {
        fsnroffst[kLfeRow] = static_cast<int>(bits.get(4));
        fgaincod[kLfeRow] = static_cast<int>(bits.get(3));
      }
    }
  } else {
    if (frame.snroffststr == 0) {
      csnroffst = frame.frmcsnroffst;
      for (int& f : fsnroffst) f = frame.frmfsnroffst;
    } else if (blk == 0 || bits.get(1)) {
      csnroffst = static_cast<int>(bits.get(6));
      if (frame.snroffststr == 1) {
        const int all = static_cast<int>(bits.get(4));
        for (int& f : fsnroffst) f = all;
      } else {
        if (cplinu) fsnroffst[kCplRow] = static_cast<int>(bits.get(4));
        for (int ch = 0; ch < nfchans; ++ch) fsnroffst[ch] = static_cast<int>(bits.get(4));
        if (lfeon) fsnroffst[kLfeRow] = static_cast<int>(bits.get(4));
      }
    }
    // A block without gain codes of its own falls back to 4 and does not keep the previous
    // block's.
    if (frame.frmfgaincode && bits.get(1)) {
      if (cplinu) fgaincod[kCplRow] = static_cast<int>(bits.get(3));
      for (int ch = 0; ch < nfchans; ++ch) fgaincod[ch] = static_cast<int>(bits.get(3));
      if (lfeon) fgaincod[kLfeRow] = static_cast<int>(bits.get(3));
    } else {
      for (int& f : fgaincod) f = 4;
    }
    if (strmtyp == 0 && bits.get(1)) bits.get(10);  // convsnroffst
  }

  if (cplinu) {
    bool cplleake;
    if (isEac3 && frame.firstcplleak) {
      cplleake = true;
      frame.firstcplleak = false;
    } else {
      cplleake = bits.get(1) != 0;
    }
    if (cplleake) {
      cplfleak = static_cast<int>(bits.get(3));
      cplsleak = static_cast<int>(bits.get(3));
    }
  }

  if (!isEac3 || frame.dbaflde) {
    if (bits.get(1)) {
      const int cplCode = cplinu ? static_cast<int>(bits.get(2)) : 0;
      int codes[5] = {};
      // All codes come first and the segments follow, so the two loops can't be merged. The LFE
      // row has no delta.
      for (int ch = 0; ch < nfchans; ++ch) codes[ch] = static_cast<int>(bits.get(2));
      if (cplinu) readDelta(bits, cplCode, deltas[kCplRow]);
      for (int ch = 0; ch < nfchans; ++ch) readDelta(bits, codes[ch], deltas[ch]);
    } else if (blk == 0) {
      for (auto& d : deltas) d = Delta{};
    }
  } else {
    for (auto& d : deltas) d = Delta{};
  }

  // Padding bytes sit in front of the mantissas and must be stepped over.
  if ((!isEac3 || frame.skipflde) && bits.get(1)) bits.skip(bits.get(9) * 8u);
  return true;
}

// The order matters: coupled channels are rebuilt first, then stereo sums are undone, and the
// extension comes last because it copies the finished lower bins.
void Ac3Decoder::reconstruct(const double (&values)[7][256], const bool (&zero)[7][256], double (&coeffs)[6][256]) {
  for (auto& row : coeffs) std::fill(std::begin(row), std::end(row), 0.0);
  // The 24-bit random number becomes a value from -1 up to just under 1, scaled to the bin's
  // exponent.
  auto dither = [this](int exponent) { return (nextRandom() * 0x1p-23 - 1.0) * 0.707 * ac3::kPow2Minus[exponent]; };
  for (int ch = 0; ch < nfchans; ++ch) {
    double* out = coeffs[ch];
    for (int bin = 0; bin < endmant[ch]; ++bin) {
      if (!zero[ch][bin])
        out[bin] = values[ch][bin];
      else if (dithflag[ch])
        out[bin] = dither(exps[ch][bin]);
    }
    if (!cplinu || !chincpl[ch]) continue;
    const bool flip = acmod == 2 && ch == 1 && phsflginu;
    for (int bin = cplstrtmant; bin < cplendmant; ++bin) {
      double v = 0.0;
      // Dither is drawn anew for each coupled channel, so channels sharing this row don't share
      // the same noise.
      if (!zero[kCplRow][bin])
        v = values[kCplRow][bin];
      else if (dithflag[ch])
        v = dither(exps[kCplRow][bin]);
      const int sb = (bin - 37) / 12;
      v *= cplco[ch][sb] * 8.0;
      if (flip && phsflg[cplBandOf[sb]]) v = -v;
      out[bin] = v;
    }
  }

  if (acmod == 2) {
    // Coupled bins are not rematrixed, and without coupling the narrower channel sets the limit.
    // An end of 73 cuts the fourth band to bins 61 to 72.
    const int rangeEnd = cplinu ? cplstrtmant : std::min(endmant[0], endmant[1]);
    static constexpr int kRematBands[5] = {13, 25, 37, 61, 253};
    for (int b = 0; b < 4; ++b) {
      if (!rematflg[b] || rangeEnd <= kRematBands[b]) continue;
      const int hi = std::min(kRematBands[b + 1], rangeEnd);
      for (int bin = kRematBands[b]; bin < hi; ++bin) {
        const double l = coeffs[0][bin], r = coeffs[1][bin];
        coeffs[0][bin] = l + r;
        coeffs[1][bin] = l - r;
      }
    }
  }

  if (spxinu)
    for (int ch = 0; ch < nfchans; ++ch)
      if (chinspx[ch]) extendSpectrum(coeffs[ch], ch);

  // The LFE row comes right after the full-bandwidth channels and gets no dither.
  if (lfeon)
    for (int bin = 0; bin < 7; ++bin) coeffs[nfchans][bin] = zero[kLfeRow][bin] ? 0.0 : values[kLfeRow][bin];
}

}  // namespace qvl::audio::detail
