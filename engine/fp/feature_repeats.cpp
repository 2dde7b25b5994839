/*
 * Scans a feature set once for runs of frames identical to their predecessor and notes each long
 * enough run as a start and a length, until a frame budget derived from the longest fillable gap
 * is spent.
 */
#include "fp/feature_repeats.h"

#include <algorithm>
#include <cstring>

#include "audio/analysis_stream.h"

namespace qvl::fp {
namespace {

constexpr uint64_t kShortestRepeat = 4;  // a shorter run saves less than it costs to note
constexpr size_t kEnvelopeWidth = 6;

// Bit for bit, so that a stored and a loaded set are equal.
bool sameAsBefore(const FeatureSet& f, size_t t) {
  // Needs t >= 1. Comparing bytes lets identical NaNs match and keeps 0.0 apart from -0.0, unlike
  // ==.
  return f.fingerprints[t] == f.fingerprints[t - 1] && f.masks[t] == f.masks[t - 1] &&
         std::memcmp(&f.energyDb[t], &f.energyDb[t - 1], sizeof(float)) == 0 &&
         std::memcmp(&f.onset[t], &f.onset[t - 1], sizeof(float)) == 0 &&
         std::memcmp(&f.envelope[t * kEnvelopeWidth], &f.envelope[(t - 1) * kEnvelopeWidth],
                     kEnvelopeWidth * sizeof(float)) == 0;
}

}  // namespace

uint64_t mostRepeatedFrames(const FeatureParams& params) {
  const uint64_t rate = static_cast<uint64_t>(std::max(params.sampleRate, 1));
  // At 8000 Hz and hop 256 a second spans 31.25 frames; the added one covers the fraction the
  // division drops.
  return audio::kMostGapSeconds * rate / static_cast<uint64_t>(std::max(params.hop, 1)) + 1;
}

std::vector<FrameRepeat> frameRepeats(const FeatureSet& f, uint64_t most) {
  std::vector<FrameRepeat> repeats;
  const size_t frames = f.frameCount();
  // sameAsBefore indexes every vector by frame, so mismatched lengths yield no repeats.
  if (f.masks.size() != frames || f.energyDb.size() != frames || f.onset.size() != frames ||
      f.envelope.size() != kEnvelopeWidth * frames)
    return repeats;
  uint64_t left = most;
  size_t t = 1;
  while (t < frames && left > 0) {
    if (!sameAsBefore(f, t)) {
      ++t;
      continue;
    }
    // The run's first frame stays outside: if frames 10 to 14 are equal, at is 11 and count 4.
    const size_t at = t;
    while (t < frames && sameAsBefore(f, t)) ++t;
    // Once fewer than kShortestRepeat frames are left, this cut makes every later run too short to
    // note.
    const uint64_t count = std::min<uint64_t>(t - at, left);
    if (count >= kShortestRepeat) {
      repeats.push_back({at, count});
      left -= count;
    }
  }
  return repeats;
}

}  // namespace qvl::fp
