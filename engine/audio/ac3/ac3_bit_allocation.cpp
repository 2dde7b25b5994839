// Parametric bit allocation: exponents and allocation parameters to bit allocation pointers.
#include <algorithm>
#include <cstdlib>

#include "audio/ac3/ac3_decoder.h"
#include "audio/ac3/ac3_tables.h"

namespace qvl::audio::detail {
namespace {

// Turns one row's exponents into a bit allocation pointer per bin. allocate converts exponents to
// levels, merges them into bands, spreads each band's level upward through a fast and a slow
// decaying leak, then raises the result to a hearing threshold to form the mask. The level above
// that mask, after the SNR offset, picks the pointer. lowcompUpdate carries a low-frequency
// correction from band to band, set when the next band is exactly 256 higher and otherwise held or
// reduced. readDelta stores the mask corrections that allocate applies later.
int lowcompUpdate(int b, int lowcomp, int p, int q) {
  if (b < 20) {
    if (p + 256 == q) return b < 7 ? 384 : 320;
    if (p > q) return std::max(0, lowcomp - 64);
    return lowcomp;
  }
  return std::max(0, lowcomp - 128);
}

}  // namespace

void Ac3Decoder::allocate(int row, int start, int end, int* bap, bool useLeak, bool highEfficiency) const {
  if (start >= end) return;
  int psd[256];
  // A larger exponent means a quieter bin: exponent 0 gives 3072, exponent 24 gives 0, and one
  // step is 128.
  for (int bin = start; bin < end; ++bin) psd[bin] = 3072 - (exps[row][bin] << 7);

  const int bndstrt = ac3::kMaskTab[start];
  const int bndend = ac3::kMaskTab[end - 1] + 1;
  int bndpsd[50];
  for (int b = bndstrt; b < bndend; ++b) {
    // The first and last band may be only partly inside [start, end), so both edges are clipped.
    const int lo = std::max(start, static_cast<int>(ac3::kBndTab[b]));
    const int hi = std::min(end, ac3::kBndTab[b] + ac3::kBndSz[b]);
    int running = psd[lo];
    for (int bin = lo + 1; bin < hi; ++bin) {
      // Adds levels in the log domain: the larger one plus a table correction chosen by half their
      // difference.
      const int adr = std::min(std::abs(running - psd[bin]) >> 1, 255);
      running = std::max(running, psd[bin]) + ac3::kLaTab[adr];
    }
    bndpsd[b] = running;
  }

  const int sdecay = ac3::kSlowDec[sdcycod];
  const int fdecay = ac3::kFastDec[fdcycod];
  const int sgain = ac3::kSlowGain[sgaincod];
  const int dbknee = ac3::kDbpbTab[dbpbcod];
  const int floor = ac3::kFloorTab[floorcod];
  const int fgain = ac3::kFastGain[fgaincod[row]];

  int excite[50];
  int fastleak = 0, slowleak = 0;
  int b = bndstrt;
  if (start == 0) {
    int lowcomp = 0;
    lowcomp = lowcompUpdate(0, lowcomp, bndpsd[0], bndpsd[1]);
    excite[0] = bndpsd[0] - fgain - lowcomp;
    lowcomp = lowcompUpdate(1, lowcomp, bndpsd[1], bndpsd[2]);
    excite[1] = bndpsd[1] - fgain - lowcomp;
    b = 2;
    for (; b < 7; ++b) {
      // When bndend is 7, band 6 has no upper neighbour and bndpsd[7] is unset, so the correction
      // is kept as it was.
      if (b < 6 || bndend != 7) lowcomp = lowcompUpdate(b, lowcomp, bndpsd[b], bndpsd[b + 1]);
      fastleak = bndpsd[b] - fgain;
      slowleak = bndpsd[b] - sgain;
      excite[b] = fastleak - lowcomp;
      // The leaks restart at each band while the level falls; from the first band not louder than
      // its successor, they decay instead. The increment is needed because this band's excite is
      // already written.
      if ((b < 6 || bndend != 7) && bndpsd[b] <= bndpsd[b + 1]) {
        ++b;
        break;
      }
    }
    for (; b < std::min(bndend, 22); ++b) {
      if (b + 1 < bndend) lowcomp = lowcompUpdate(b, lowcomp, bndpsd[b], bndpsd[b + 1]);
      fastleak = std::max(fastleak - fdecay, bndpsd[b] - fgain);
      slowleak = std::max(slowleak - sdecay, bndpsd[b] - sgain);
      excite[b] = std::max(fastleak - lowcomp, slowleak);
    }
  } else if (useLeak) {
    fastleak = (cplfleak << 8) + 768;
    slowleak = (cplsleak << 8) + 768;
  }
  for (; b < bndend; ++b) {
    fastleak = std::max(fastleak - fdecay, bndpsd[b] - fgain);
    slowleak = std::max(slowleak - sdecay, bndpsd[b] - sgain);
    excite[b] = std::max(fastleak, slowleak);
  }

  int mask[50];
  for (int band = bndstrt; band < bndend; ++band) {
    // Bands below the knee get a quarter of their shortfall added: 400 below raises excite by 100.
    if (bndpsd[band] < dbknee) excite[band] += (dbknee - bndpsd[band]) >> 2;
    const int hth = fscod2 >= 0 ? ac3::kHth[fscod2][band >> 1] : ac3::kHth[fscod][band];
    mask[band] = std::max(excite[band], hth);
  }

  if (row < 6 && deltas[row].mode == 1) {
    const Delta& d = deltas[row];
    int band = 0;
    for (int seg = 0; seg < d.segments; ++seg) {
      // Offsets count from the end of the previous segment, so band runs on across segments, even
      // past one of zero length.
      band += d.offsets[seg];
      if (d.lengths[seg] < 1 || band > 49) continue;
      // Codes skip zero: 3 gives -128, 4 gives +128.
      const int delta = (d.values[seg] >= 4 ? d.values[seg] - 3 : d.values[seg] - 4) * 128;
      const int last = std::min(band + d.lengths[seg], 50);
      for (; band < last; ++band)
        if (band >= bndstrt && band < bndend) mask[band] += delta;
    }
  }

  const uint8_t* pointers = highEfficiency ? ac3::kHebapTab : ac3::kBapTab;
  const int snroffset = ((csnroffst - 15) << 6) + (fsnroffst[row] << 2);
  for (int band = bndstrt; band < bndend; ++band) {
    int m = mask[band] - snroffset - floor;
    if (m < 0) m = 0;
    // The mask is rounded down to steps of 32 relative to the floor, so the floor is taken off
    // before and added back after.
    m = (m & 0x1FE0) + floor;
    const int lo = std::max(start, static_cast<int>(ac3::kBndTab[band]));
    const int hi = std::min(end, ac3::kBndTab[band] + ac3::kBndSz[band]);
    for (int bin = lo; bin < hi; ++bin) {
      // A level of 2048 over a mask of 1024 gives address 32; bins below the mask go to 0.
      const int address = std::clamp((psd[bin] - m) >> 5, 0, 63);
      bap[bin] = pointers[address];
    }
  }
}

// Code 0 leaves delta untouched, so earlier segments stay in force; codes from 2 up set a mode
// that allocate ignores.
void Ac3Decoder::readDelta(Bits& bits, int code, Delta& delta) {
  if (code == 1) {
    delta.mode = 1;
    delta.segments = static_cast<int>(bits.get(3)) + 1;
    for (int seg = 0; seg < delta.segments; ++seg) {
      delta.offsets[seg] = static_cast<int>(bits.get(5));
      delta.lengths[seg] = static_cast<int>(bits.get(4));
      delta.values[seg] = static_cast<int>(bits.get(3));
    }
  } else if (code >= 2) {
    delta.mode = 2;
  }
}

}  // namespace qvl::audio::detail
