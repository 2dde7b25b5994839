#pragma once

#include <array>
#include <cstdint>

// Constant tables of ATSC A/52 (AC-3) and its Annex E (E-AC-3), named by the standard's terms.
namespace qvl::audio::ac3 {

// Full-bandwidth channels by acmod.
inline constexpr int kNfChans[8] = {2, 1, 2, 3, 3, 4, 4, 5};
// E-AC-3 audio blocks per frame by numblkscod.
inline constexpr int kBlocks[4] = {1, 2, 3, 6};
// The window as the standard prints it, to five decimals: a check of the computed one, never
// used for decoding.
extern const double kWindowTable[256];

// Parametric bit allocation.
inline constexpr int kSlowDec[4] = {0x0f, 0x11, 0x13, 0x15};
inline constexpr int kFastDec[4] = {0x3f, 0x53, 0x67, 0x7b};
inline constexpr int kSlowGain[4] = {0x540, 0x4d8, 0x478, 0x410};
inline constexpr int kDbpbTab[4] = {0x000, 0x700, 0x900, 0xb00};
inline constexpr int kFloorTab[8] = {0x2f0, 0x2b0, 0x270, 0x230, 0x1f0, 0x170, 0x0f0, -2048};
inline constexpr int kFastGain[8] = {0x080, 0x100, 0x180, 0x200, 0x280, 0x300, 0x380, 0x400};
// First bin and width of the 50 bit-allocation bands.
extern const uint8_t kBndTab[50];
extern const uint8_t kBndSz[50];
// Band of each bin (bins 253..255 belong to no band and read 0).
extern const uint8_t kMaskTab[256];
extern const uint8_t kLaTab[256];
// Hearing threshold by fscod and band.
extern const uint16_t kHth[3][50];
extern const uint8_t kBapTab[64];

// E-AC-3 frame exponent strategy combinations: per code, the strategy of each of the six blocks
// (0 reuse, 1 D15, 2 D25, 3 D45).
extern const uint8_t kFrmExpStr[32][6];

// 2^-n for n = 0..24: the scale of decoded exponents and of n-bit mantissas.
inline constexpr std::array<double, 25> kPow2Minus = [] {
  std::array<double, 25> v{};
  double x = 1.0;
  for (double& e : v) {
    e = x;
    x *= 0.5;
  }
  return v;
}();

// Mantissa bits by bap (0 for the grouped baps 1, 2 and 4).
inline constexpr int kQntzBits[16] = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};

// Adaptive hybrid transform and spectral extension (Annex E), generated from the published values
// by make_annex_e_tables.py into ac3_annex_e_tables.cpp.
// High-efficiency bit allocation pointers (hebap 0..19) by address.
extern const uint8_t kHebapTab[64];
// Vector index bits by hebap 0..7, scalar mantissa bits by hebap 0..19 (0 where none is sent).
extern const uint8_t kVqBits[8];
extern const uint8_t kMantBits[20];
// Vector codebooks of hebap 1..7: six values per vector (one per block), scale 2^-15.
extern const int16_t kVq1[4][6];
extern const int16_t kVq2[8][6];
extern const int16_t kVq3[16][6];
extern const int16_t kVq4[32][6];
extern const int16_t kVq5[128][6];
extern const int16_t kVq6[256][6];
extern const int16_t kVq7[512][6];
// The codebook of each hebap (none for 0); it holds 2^kVqBits[hebap] vectors.
extern const int16_t (*const kVq[8])[6];
// Scalar mantissa remapping y = x + a·x + b, scale 2^-15: a at gain 1 by hebap 8..19; at gains 2
// and 4 (columns) by hebap 8..16, a and the b of negative large mantissas (b of the others: 1/gain).
extern const int16_t kGaqRemap1[12];
extern const int16_t kGaqRemap24A[9][2];
extern const int16_t kGaqRemap24B[9][2];
// Spectral-extension border attenuation by spxattencod: factors two, one and zero bins from the
// border.
extern const float kSpxAttenTab[32][3];

}  // namespace qvl::audio::ac3
