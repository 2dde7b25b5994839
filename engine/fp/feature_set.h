#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvl::fp {

// How features are made and compared. The defaults are the values the application passes.
struct FeatureParams {
  int32_t sampleRate = 8000;        // rate of the analysed samples, Hz
  int32_t fftSize = 512;            // short frame: energy, envelope and landmark spectrum
  int32_t longFftSize = 2048;       // long frame of the sub-fingerprint bands; never below fftSize
  int32_t hop = 256;                // frame step in samples
  int32_t bands = 33;               // logarithmic bands of the sub-fingerprint
  double minHz = 200;               // lower edge of the analysed band
  double maxHz = 3800;              // upper edge of the analysed band
  double silenceDb = -75;           // quieter frames give no peaks and take no part in bit comparisons
  double bandFloorDb = -35;         // band level floor below the frame's loudest band, dB
  double maskThreshold = 0.35;      // a bit is reliable when its band-difference change reaches this, bels
  int32_t minReliableBits = 3;      // a frame pair counts in a bit-error rate only with this many bits
  int32_t maskMode = 1;             // masks combine as: 0 all bits, 1 either frame (OR), 2 both (AND)
  int32_t peakNeighbourFrames = 5;  // half height in frames of a peak's neighbourhood
  int32_t peakNeighbourBins = 8;    // half width in bins of a peak's neighbourhood
  double peakThreshold = 0.4;       // least whitened log level of a peak, bels above the bin's mean
  int32_t peaksPerFrame = 3;        // peaks kept per frame
  int32_t fanOut = 5;               // landmarks per anchor peak
  int32_t maxDt = 40;               // largest anchor-to-target frame distance
  int32_t maxDf = 63;               // largest absolute anchor-to-target bin distance

  friend bool operator==(const FeatureParams&, const FeatureParams&) = default;
};

// A pair of spectral peaks: anchor bin, bin distance and frame distance packed into the hash.
struct Landmark {
  uint32_t hash = 0;
  int32_t frame = 0;  // the anchor peak's frame

  friend bool operator==(const Landmark&, const Landmark&) = default;
};

// The features of one file; frame t covers the analysis samples from t * hop on. All per-frame
// vectors have the frame count as length (the envelope six values per frame).
struct FeatureSet {
  FeatureParams params;  // as made (longFftSize already raised to fftSize)
  std::vector<uint32_t> fingerprints;
  std::vector<uint32_t> masks;  // reliable bits, beside the sub-fingerprint's bits
  std::vector<float> energyDb;
  std::vector<float> onset;         // spectral flux
  std::vector<float> envelope;      // six log band levels per frame, frame-major, lowest band first
  std::vector<Landmark> landmarks;  // sorted by hash, then anchor frame
  int32_t sourceRate = 0;           // sample rate of the first source stream
  int32_t sourceChannels = 0;       // channel count of the opened source
  int64_t samples = 0;              // analysis samples pushed
  int64_t gapSamples = 0;           // silence the decoder inserted for timestamp gaps

  size_t frameCount() const { return fingerprints.size(); }

  friend bool operator==(const FeatureSet&, const FeatureSet&) = default;
};

// Encodes one landmark: anchor bin in bits 13-21, df + 64 in bits 6-12, dt in bits 0-5 (within
// |df| <= 63 and dt <= 63).
inline uint32_t landmarkHash(int32_t anchorBin, int32_t df, int32_t dt) {
  const uint32_t b = static_cast<uint32_t>(anchorBin), d = static_cast<uint32_t>(df), t = static_cast<uint32_t>(dt);
  return (((b << 13) & 0x3FFFFFu) | ((d << 6) & 0x1FFFu) | (t & 0x3Fu)) ^ 0x1000u;
}

}  // namespace qvl::fp
