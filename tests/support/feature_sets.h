#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "fp/feature_set.h"

namespace qvl::test {

// A hand-made FeatureSet of `frames` loud frames with random features, as the offset
// measures read them; landmarks sorted by hash, then frame.
inline fp::FeatureSet randomFeatures(size_t frames, uint32_t seed, size_t landmarksPerFrame = 3) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  fp::FeatureSet s;
  for (size_t t = 0; t < frames; ++t) {
    s.fingerprints.push_back(static_cast<uint32_t>(random()));
    s.masks.push_back(0xFFFFFFFFu);
    s.energyDb.push_back(-30.0f + 10.0f * unit(random));
    s.onset.push_back(unit(random) < 0.1f ? 5.0f * unit(random) : 0.1f * unit(random));
    for (int band = 0; band < 6; ++band) s.envelope.push_back(-3.0f + 2.0f * unit(random));
    for (size_t k = 0; k < landmarksPerFrame; ++k)
      s.landmarks.push_back({static_cast<uint32_t>(random()) & 0x3FFFFFu, static_cast<int32_t>(t)});
  }
  std::sort(s.landmarks.begin(), s.landmarks.end(), [](const fp::Landmark& x, const fp::Landmark& y) {
    return x.hash != y.hash ? x.hash < y.hash : x.frame < y.frame;
  });
  s.samples = static_cast<int64_t>(frames) * s.params.hop;
  return s;
}

// The set from frame `from` on, as if the recording started there.
inline fp::FeatureSet dropFrames(const fp::FeatureSet& s, size_t from) {
  fp::FeatureSet out;
  out.params = s.params;
  const auto tail = [from](const auto& v, size_t per) { return std::vector(v.begin() + from * per, v.end()); };
  out.fingerprints = tail(s.fingerprints, 1);
  out.masks = tail(s.masks, 1);
  out.energyDb = tail(s.energyDb, 1);
  out.onset = tail(s.onset, 1);
  out.envelope = tail(s.envelope, 6);
  for (const fp::Landmark& l : s.landmarks)
    if (l.frame >= static_cast<int32_t>(from)) out.landmarks.push_back({l.hash, l.frame - static_cast<int32_t>(from)});
  return out;
}

// `frames` frames of the set from frame `from` on, as if the recording covered only them.
inline fp::FeatureSet cutFrames(const fp::FeatureSet& s, size_t from, size_t frames) {
  fp::FeatureSet out = dropFrames(s, from);
  out.fingerprints.resize(frames);
  out.masks.resize(frames);
  out.energyDb.resize(frames);
  out.onset.resize(frames);
  out.envelope.resize(frames * 6);
  std::erase_if(out.landmarks, [frames](const fp::Landmark& l) { return l.frame >= static_cast<int32_t>(frames); });
  return out;
}

// The set with `count` silent frames in front.
inline fp::FeatureSet prependSilence(const fp::FeatureSet& s, size_t count) {
  fp::FeatureSet out;
  out.params = s.params;
  out.fingerprints.assign(count, 0);
  out.masks.assign(count, 0);
  out.energyDb.assign(count, -100.0f);
  out.onset.assign(count, 0.0f);
  out.envelope.assign(count * 6, -10.0f);
  out.fingerprints.insert(out.fingerprints.end(), s.fingerprints.begin(), s.fingerprints.end());
  out.masks.insert(out.masks.end(), s.masks.begin(), s.masks.end());
  out.energyDb.insert(out.energyDb.end(), s.energyDb.begin(), s.energyDb.end());
  out.onset.insert(out.onset.end(), s.onset.begin(), s.onset.end());
  out.envelope.insert(out.envelope.end(), s.envelope.begin(), s.envelope.end());
  for (const fp::Landmark& l : s.landmarks) out.landmarks.push_back({l.hash, l.frame + static_cast<int32_t>(count)});
  return out;
}

}  // namespace qvl::test
