#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "audio/ac3/ac3_decoder.h"
#include "audio/ac3/ac3_tables.h"
#include "support/bit_writer.h"

namespace qvl::test {

// One channel of a constructed E-AC-3 frame coded with the adaptive hybrid transform.
struct AhtChannelSpec {
  int chbwcod = 20;  // own bandwidth 3 · chbwcod + 73 bins (unless in spectral extension)
  int gaqmod = 0;
  bool inSpx = false;    // the channel takes part in spectral extension
  int spxattencod = -1;  // attenuation code at the extension borders, or none
};

// A 48 kHz, 6-block independent frame: every full-bandwidth channel, the coupling channel and the
// LFE coded with the adaptive hybrid transform, exponents sent once (D15) in block 0, bit
// allocation at the frame's defaults with one SNR offset for the frame.
struct AhtFrameSpec {
  int acmod = 2;
  bool lfeon = false;
  std::vector<AhtChannelSpec> channels;  // nfchans of them; the LFE has no options
  int csnroffst = 20, fsnroffst = 0;
  uint32_t seed = 1;   // picks exponents, codebook indices, gains and mantissas
  int largeShare = 4;  // one gain-coded value in largeShare is a large mantissa
  // Spectral extension from block 0: copy start, begin and end codes and blend; coordinates 0 dB.
  bool spx = false;
  int spxstrtf = 0, spxbegf = 0, spxendf = 0, spxblnd = 31;
  // Coupling of every full-bandwidth channel in all six blocks (acmod 2 and up, without spectral
  // extension): sub-bands cplbegf .. cplendf + 2, every coordinate 1/2 (a gain of 4 with the 8 of
  // reconstruction), no phase flags.
  int cplbegf = -1, cplendf = 0, cplGaqmod = 0, cplfleak = 0, cplsleak = 0;
  int failingBlock = -1;  // this block (1..5) sends impossible spectral-extension bands
  int gainWord = -1;      // with gaqmod 3: every 5-bit gain word, as given (the bins
                          // keep the mantissas of their own gains)
};

// What was coded for one bin of one row.
struct AhtBin {
  int hebap = 0;
  int gain = 0;        // gain index: 0, 1, 2 for gains 1, 2, 4
  int index = 0;       // codebook index (hebap 1..7)
  int code[6] = {};    // scalar codeword per value (hebap 8..19), the large one after a tag
  bool large[6] = {};  // the value is a tag followed by a large mantissa
};

// One coded row: exponents and bins by bin number, used in [start, end).
struct AhtRow {
  int start = 0, end = 0;
  std::vector<int> exps;
  std::vector<AhtBin> bins;
};

struct AhtFrame {
  std::vector<uint8_t> bytes;  // the frame, frmsiz set; empty when it does not fit
  size_t payloadBits = 0;      // bits written before the padding
  std::vector<AhtRow> rows;    // the output rows: full-bandwidth channels, then the LFE
  AhtRow cpl;                  // the coupling channel (end 0 without coupling)
};

inline AhtFrame writeAhtFrame(const AhtFrameSpec& spec) {
  using audio::detail::Ac3Decoder;
  namespace ac3 = audio::ac3;
  const int nfchans = ac3::kNfChans[spec.acmod];
  std::mt19937 rng(spec.seed);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  const int spxBegin = spec.spxbegf < 6 ? spec.spxbegf + 2 : 2 * spec.spxbegf - 3;
  const int spxEnd = spec.spxendf < 3 ? spec.spxendf + 5 : 2 * spec.spxendf + 3;
  const bool cpl = spec.cplbegf >= 0;
  const int cplStart = 12 * spec.cplbegf + 37, cplEnd = 12 * spec.cplendf + 73;

  // The pointers the decoder will derive, from its own bit allocation at the frame defaults.
  Ac3Decoder alloc(1);
  alloc.sdcycod = 2;
  alloc.fdcycod = 1;
  alloc.sgaincod = 1;
  alloc.dbpbcod = 2;
  alloc.floorcod = 7;
  alloc.csnroffst = spec.csnroffst;
  alloc.cplfleak = spec.cplfleak;
  alloc.cplsleak = spec.cplsleak;
  const bool allZero = spec.csnroffst == 0 && spec.fsnroffst == 0;

  // Exponents walk from `reference` in steps the D15 differences can carry, from bin `first` on.
  auto chooseRow = [&](int row, int start, int end, int first, int reference, int gaqmod) {
    AhtRow r{start, end, std::vector<int>(end), std::vector<AhtBin>(end)};
    int e = reference;
    if (first > start) r.exps[start] = e;
    for (int bin = first; bin < end; ++bin) r.exps[bin] = e = std::clamp(e + pick(-2, 2), 0, 24);
    std::copy(r.exps.begin() + start, r.exps.end(), alloc.exps[row] + start);
    alloc.fsnroffst[row] = spec.fsnroffst;
    alloc.fgaincod[row] = 4;
    int hebap[256] = {};
    if (!allZero) alloc.allocate(row, start, end, hebap, row == Ac3Decoder::kCplRow, true);
    const int gaqEnd = gaqmod < 2 ? 12 : 17;
    for (int bin = start; bin < end; ++bin) {
      AhtBin& b = r.bins[bin];
      b.hebap = hebap[bin];
      if (b.hebap >= 1 && b.hebap <= 7) b.index = pick(0, (1 << ac3::kVqBits[b.hebap]) - 1);
      if (b.hebap < 8) continue;
      if (b.hebap < gaqEnd && gaqmod > 0) b.gain = gaqmod == 3 ? pick(0, 2) : pick(0, 1) * gaqmod;
      const int t = ac3::kMantBits[b.hebap];
      for (int k = 0; k < 6; ++k) {
        if (b.gain > 0 && pick(0, spec.largeShare - 1) == 0) {
          const int width = b.gain + t - 2;
          b.large[k] = true;
          b.code[k] = pick(-(1 << (width - 1)), (1 << (width - 1)) - 1);
        } else {
          const int width = t - b.gain;
          b.code[k] = pick(-(1 << (width - 1)) + (b.gain > 0 ? 1 : 0), (1 << (width - 1)) - 1);
        }
      }
    }
    return r;
  };

  AhtFrame out;
  for (int ch = 0; ch < nfchans; ++ch) {
    const AhtChannelSpec& c = spec.channels[ch];
    const int end = cpl ? cplStart : (spec.spx && c.inSpx ? 25 + 12 * spxBegin : 3 * c.chbwcod + 73);
    out.rows.push_back(chooseRow(ch, 0, end, 1, pick(0, 15), c.gaqmod));
  }
  if (spec.lfeon) out.rows.push_back(chooseRow(Ac3Decoder::kLfeRow, 0, 7, 1, pick(0, 15), 0));
  const int cplabsexp = pick(0, 10);
  if (cpl) out.cpl = chooseRow(Ac3Decoder::kCplRow, cplStart, cplEnd, cplStart, 2 * cplabsexp, spec.cplGaqmod);

  BitWriter w;
  // bsi
  w.put(0x0B77, 16).put(0, 2).put(0, 3).put(0, 11);    // strmtyp 0, substream 0, frmsiz set below
  w.put(0, 2).put(3, 2);                               // 48 kHz, 6 blocks
  w.put(spec.acmod, 3).put(spec.lfeon, 1).put(16, 5);  // acmod, lfeon, bsid
  w.put(27, 5).put(0, 1);                              // dialnorm, compre
  w.put(0, 1).put(0, 1).put(0, 1);                     // mixmdate, infomdate, addbsie
  // audfrm
  w.put(1, 1).put(1, 1);  // expstre, ahte
  w.put(0, 2);            // snroffststr: one offset for the frame
  w.put(0, 7);            // transproce .. skipflde
  bool anyAtten = false;
  for (const auto& c : spec.channels) anyAtten |= c.spxattencod >= 0;
  w.put(anyAtten, 1);  // spxattene
  if (spec.acmod > 1) {
    w.put(cpl, 1);                                  // cplinu[0]
    for (int blk = 1; blk < 6; ++blk) w.put(0, 1);  // cplstre: the same in every block
  }
  for (int blk = 0; blk < 6; ++blk) {
    if (cpl) w.put(blk == 0 ? 1 : 0, 2);                              // cplexpstr: D15, then reuse
    for (int ch = 0; ch < nfchans; ++ch) w.put(blk == 0 ? 1 : 0, 2);  // chexpstr
  }
  if (spec.lfeon)
    for (int blk = 0; blk < 6; ++blk) w.put(blk == 0 ? 1 : 0, 1);  // lfeexpstr
  for (int ch = 0; ch < nfchans; ++ch) w.put(0, 5);                // convexpstr
  if (cpl) w.put(1, 1);                                            // cplahtinu
  for (size_t r = 0; r < out.rows.size(); ++r) w.put(1, 1);        // chahtinu, lfeahtinu
  w.put(spec.csnroffst, 6).put(spec.fsnroffst, 4);                 // frmcsnroffst, frmfsnroffst
  if (anyAtten) {
    for (const auto& c : spec.channels) {
      w.put(c.spxattencod >= 0, 1);
      if (c.spxattencod >= 0) w.put(c.spxattencod, 5);
    }
  }
  w.put(0, 1);  // blkstrtinfoe

  // audblk
  for (int blk = 0; blk < 6; ++blk) {
    w.put(0, 1);  // dynrnge
    if (blk == spec.failingBlock) {
      w.put(1, 1).put(1, 1);  // spxstre, spxinu
      if (spec.acmod != 1)
        for (int ch = 0; ch < nfchans; ++ch) w.put(1, 1);
      w.put(3, 2).put(0, 3).put(0, 3);  // begin sub-band 2 at or below the copy start
      break;
    }
    if (blk > 0) w.put(0, 1);  // spxstre
    if (blk == 0) {
      w.put(spec.spx, 1);  // spxinu
      if (spec.spx) {
        if (spec.acmod != 1)
          for (const auto& c : spec.channels) w.put(c.inSpx, 1);
        w.put(spec.spxstrtf, 2).put(spec.spxbegf, 3).put(spec.spxendf, 3).put(0, 1);
      }
    }
    if (spec.spx) {
      // Coordinates: sent in block 0 (implied), reused later.
      int bands = 1;
      for (int sb = spxBegin + 1; sb < spxEnd; ++sb)
        bands += (sb == 8 || sb == 10 || sb == 12 || sb == 14 || sb == 16) ? 0 : 1;
      for (const auto& c : spec.channels) {
        if (!c.inSpx) continue;
        if (blk > 0) {
          w.put(0, 1);  // spxcoe
          continue;
        }
        w.put(spec.spxblnd, 5).put(0, 2);                       // spxblnd, mstrspxco
        for (int b = 0; b < bands; ++b) w.put(2, 4).put(0, 2);  // 2^-2 · 4/8 · 32 = 4
      }
    }
    if (cpl && blk == 0) {
      w.put(0, 1);  // ecplinu
      if (spec.acmod > 2)
        for (int ch = 0; ch < nfchans; ++ch) w.put(1, 1);     // chincpl
      if (spec.acmod == 2) w.put(0, 1);                       // phsflginu
      w.put(spec.cplbegf, 4).put(spec.cplendf, 4).put(0, 1);  // default band structure
    }
    if (cpl) {
      int bands = 1;
      for (int sb = spec.cplbegf + 1; sb <= spec.cplendf + 2; ++sb)
        bands += (sb == 8 || sb == 10 || sb == 11 || sb >= 13) ? 0 : 1;
      for (int ch = 0; ch < nfchans; ++ch) {
        if (blk > 0) {
          w.put(0, 1);  // cplcoe
          continue;
        }
        w.put(0, 2);                                            // mstrcplco
        for (int b = 0; b < bands; ++b) w.put(0, 4).put(0, 4);  // (0 + 16) / 32
      }
    }
    if (spec.acmod == 2) {
      if (blk == 0) {
        const int remBands = cpl ? (spec.cplbegf == 0   ? 2
                                    : spec.cplbegf <= 2 ? 3
                                                        : 4)
                                 : (spec.spx && spec.spxbegf <= 1 ? 3 : 4);
        w.put(0, remBands);  // rematflg (rematstr implied)
      } else {
        w.put(0, 1);  // rematstr
      }
    }
    if (blk == 0) {
      for (int ch = 0; ch < nfchans; ++ch)
        if (!cpl && !(spec.spx && spec.channels[ch].inSpx)) w.put(spec.channels[ch].chbwcod, 6);
      auto putExponents = [&w](const AhtRow& r, int first, int reference) {
        int prev = reference;
        for (int bin = first; bin < r.end; bin += 3) {  // the coded range is a multiple of 3
          const int d0 = r.exps[bin] - prev + 2, d1 = r.exps[bin + 1] - r.exps[bin] + 2;
          const int d2 = r.exps[bin + 2] - r.exps[bin + 1] + 2;
          w.put(25 * d0 + 5 * d1 + d2, 7);
          prev = r.exps[bin + 2];
        }
      };
      if (cpl) {
        w.put(cplabsexp, 4);
        putExponents(out.cpl, cplStart, 2 * cplabsexp);
      }
      for (size_t r = 0; r < out.rows.size(); ++r) {
        w.put(out.rows[r].exps[0], 4);
        putExponents(out.rows[r], 1, out.rows[r].exps[0]);
        if (static_cast<int>(r) < nfchans) w.put(0, 2);  // gainrng
      }
    }
    w.put(0, 1);  // convsnroffste
    if (cpl) {
      if (blk == 0)
        w.put(spec.cplfleak, 3).put(spec.cplsleak, 3);  // cplleake implied
      else
        w.put(0, 1);  // cplleake
    }
    if (blk > 0) continue;
    auto putRow = [&](const AhtRow& r, int gaqmod) {
      const int gaqEnd = gaqmod < 2 ? 12 : 17;
      w.put(gaqmod, 2);
      std::vector<int> gains;
      for (int bin = r.start; bin < r.end; ++bin)
        if (r.bins[bin].hebap > 7 && r.bins[bin].hebap < gaqEnd) gains.push_back(r.bins[bin].gain);
      if (gaqmod == 1 || gaqmod == 2) {
        for (int g : gains) w.put(g != 0, 1);
      } else if (gaqmod == 3) {
        while (gains.size() % 3) gains.push_back(0);
        for (size_t i = 0; i < gains.size(); i += 3)
          w.put(spec.gainWord >= 0 ? spec.gainWord : 9 * gains[i] + 3 * gains[i + 1] + gains[i + 2], 5);
      }
      for (int bin = r.start; bin < r.end; ++bin) {
        const AhtBin& b = r.bins[bin];
        if (b.hebap == 0) continue;
        if (b.hebap < 8) {
          w.put(b.index, ac3::kVqBits[b.hebap]);
          continue;
        }
        const int t = ac3::kMantBits[b.hebap];
        for (int k = 0; k < 6; ++k) {
          const int width = t - b.gain;
          if (b.large[k]) {
            w.put(static_cast<uint32_t>(-(1 << (width - 1))), width);  // the tag
            w.put(static_cast<uint32_t>(b.code[k]), b.gain + t - 2);
          } else {
            w.put(static_cast<uint32_t>(b.code[k]), width);
          }
        }
      }
    };
    // Mantissas in coded order; the coupling channel's follow the first coupled channel's.
    for (int ch = 0; ch < nfchans; ++ch) {
      putRow(out.rows[ch], spec.channels[ch].gaqmod);
      if (cpl && ch == 0) putRow(out.cpl, spec.cplGaqmod);
    }
    if (spec.lfeon) putRow(out.rows[nfchans], 0);
  }
  out.payloadBits = w.size();
  while (w.bytes.size() % 2) w.put(0, 8);
  if (w.bytes.size() > 4096) return out;
  out.bytes = w.bytes;
  const size_t frmsiz = out.bytes.size() / 2 - 1;
  out.bytes[2] = static_cast<uint8_t>((out.bytes[2] & 0xF8) | (frmsiz >> 8));
  out.bytes[3] = static_cast<uint8_t>(frmsiz & 0xFF);
  return out;
}

}  // namespace qvl::test
