#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/detail/packet_decoder.h"
#include "foundation/bits.h"

namespace qvl::audio::detail {

// True when the environment asks for the engine's own AC-3/E-AC-3 decoder ("QVL_AC3_OWN" exists,
// whatever its value). Looked up on every call.
bool ac3OwnDecoderChosen();

// The engine's own AC-3 and E-AC-3 decoder for 1 to 6 output channels; everything else is taken
// from the bit stream. Empty with `err` set when the channel count is out of range.
std::unique_ptr<PacketDecoder> makeAc3Decoder(const CodecParams& params, std::string& err);

// The largest difference between the window the decoder computes and the standard's printed
// table: a self-check of the computation, about 5e-6 (the table's precision).
double ac3WindowError();

// Decodes AC-3 (A/52) and E-AC-3 (Annex E, independent substream 0) syncframes into planar float.
// Rows of the per-channel arrays: 0..4 full-bandwidth channels in coded order, 5 coupling, 6 LFE.
class Ac3Decoder final : public PacketDecoder {
 public:
  static constexpr int kCplRow = 5;
  static constexpr int kLfeRow = 6;

  // Delta bit allocation of one row.
  struct Delta {
    int mode = 2;  // 1: apply the segments; 2: none
    int segments = 0;
    int offsets[8] = {};
    int lengths[8] = {};
    int values[8] = {};
  };

  explicit Ac3Decoder(int channels);
  bool decode(const uint8_t* data, size_t size, std::vector<std::vector<float>>& planes) override;
  void reset() override;

  // Reads an E-AC-3 frame's bit-stream and audio-frame information, the reader just past the
  // sync word, and readies the block state; false when the frame's blocks are not to be decoded
  // (reserved rate, headers past the frame end).
  bool startEac3Frame(Bits& bits);
  // One audio block into coefficients (row nfchans is the LFE); false when it must not be used.
  bool block(Bits& bits, int blk, double (&coeffs)[6][256]);
  // Bit allocation pointers of one row for bins [start, end); high-efficiency pointers (0..19)
  // for rows under the adaptive hybrid transform.
  void allocate(int row, int start, int end, int* bap, bool useLeak, bool highEfficiency) const;
  // Reads one row's delta segments for the 2-bit deltbae code.
  static void readDelta(Bits& bits, int code, Delta& delta);

  int channels;
  float window[256];
  double preCos512[128], preSin512[128];
  double preCos256[64], preSin256[64];
  double fftCos[64], fftSin[64];  // e^{+j2πk/128}, k = 0..63, for both inverse FFT sizes
  float delay[6][256] = {};
  uint32_t rngState = 0x01234567u;

  int fscod = 0;
  int fscod2 = -1;
  int acmod = 0;
  int nfchans = 0;
  bool lfeon = false;

  // Block state, kept from block to block and frame to frame.
  bool blksw[5] = {};
  bool dithflag[5] = {};
  bool cplinu = false;
  bool chincpl[5] = {};
  bool phsflginu = false;
  int cplbegf = 0, cplendf = 0, ncplbnd = 0;
  bool cplbndstrc[18] = {};
  double cplco[5][18] = {};
  bool phsflg[18] = {};
  int cplBandOf[18] = {};
  int cplstrtmant = 0, cplendmant = 0;
  bool rematflg[4] = {};
  int exps[7][256] = {};
  int endmant[5] = {};
  int sdcycod = 0, fdcycod = 0, sgaincod = 0, dbpbcod = 0, floorcod = 0, csnroffst = 0;
  int fsnroffst[7] = {};
  int fgaincod[7] = {};
  int cplfleak = 0, cplsleak = 0;
  Delta deltas[6];
  bool spxinu = false;
  bool chinspx[5] = {};
  int spxstrtf = 0, spxbegf = 0;
  int spxBegin = 0, spxEnd = 0, spxBands = 0;
  bool spxbndstrc[17] = {};
  int spxBandSize[17] = {};
  double spxco[5][17] = {};
  double spxNoiseBlend[5][17] = {};
  double spxSignalBlend[5][17] = {};

  bool isEac3 = false;
  int strmtyp = 0;
  int numBlocks = 6;

  // E-AC-3 audio frame information of the current frame.
  struct FrameInfo {
    int snroffststr = 0;
    bool blkswe = false, dithflage = false, bamode = false, frmfgaincode = false;
    bool dbaflde = false, skipflde = false;
    bool cplstre[6] = {}, cplinu[6] = {};
    int cplexpstr[6] = {};
    int chexpstr[6][5] = {};
    int lfeexpstr[6] = {};
    // Adaptive hybrid transform per row: 0 not in use, 1 to be read in this block, -1 read.
    int ahtState[7] = {};
    int frmcsnroffst = 0, frmfsnroffst = 0;
    bool chinspxatten[5] = {};
    int spxattencod[5] = {};
    bool firstspxcos[5] = {}, firstcplcos[5] = {};
    bool firstcplleak = false;
  } frame;

  // Adaptive-hybrid-transform coefficients of the current frame by row, bin and block, before
  // the exponent's scale.
  double ahtCoefficients[7][256][6] = {};

 private:
  // Grows every plane by `samples` zeros (adding missing planes); returns the first new index.
  size_t growPlanes(std::vector<std::vector<float>>& planes, size_t samples) const;
  void decodeAc3Frame(const uint8_t* frameData, size_t frameBytes, std::vector<std::vector<float>>& planes);
  void readAc3Bsi(Bits& bits);
  void decodeEac3Frame(const uint8_t* frameData, size_t frameBytes, std::vector<std::vector<float>>& planes);
  bool readEac3Headers(Bits& bits);
  // Frame start of the block state: no coupling carried over, no delta bit allocation.
  void startBlocks();
  // Reads one row's adaptive-hybrid-transform mantissas for all six blocks from its
  // high-efficiency pointers; false for a gain code outside the standard's.
  bool readAht(Bits& bits, int row, int start, int end, const int* hebap);
  bool readSpectralExtension(Bits& bits, int blk);
  bool readCouplingStrategy(Bits& bits, int blk);
  void readCouplingCoordinates(Bits& bits);
  void readRematrixing(Bits& bits, int blk);
  bool readBitAllocationInfo(Bits& bits, int blk);
  void reconstruct(const double (&values)[7][256], const bool (&zero)[7][256], double (&coeffs)[6][256]);
  void extendSpectrum(double* coeffs, int ch);
  void runBlocks(Bits& bits, std::vector<std::vector<float>>& planes, size_t start);
  void synthesize(const double* coeffs, int ch, bool shortBlocks, float* out);
  void imdct512(const double* X, double* x) const;
  void imdct256Pair(const double* X, double* x) const;
  double nextRandom();
};

}  // namespace qvl::audio::detail
