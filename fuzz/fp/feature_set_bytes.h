#pragma once

#include <cstddef>
#include <cstdint>

#include "fp/feature_set.h"

#include "../fuzz_bytes.h"

namespace qvl::fuzz {

// A FeatureSet of up to 599 frames as a damaged cache file could hold it: vectors of slightly
// wrong lengths, any parameters and values.
inline fp::FeatureSet featureSet(Bytes& in) {
  fp::FeatureSet s;
  const size_t frames = in.take<uint16_t>() % 600;
  // Each vector may miss or add a few frames.
  const auto length = [&](size_t per) {
    const size_t longer = (frames + in.take<uint8_t>() % 5) * per, cut = in.take<uint8_t>() % 3u;
    return longer > cut ? longer - cut : 0;
  };
  s.fingerprints.resize(frames);
  s.masks.resize(length(1));
  s.energyDb.resize(length(1));
  s.onset.resize(length(1));
  s.envelope.resize(length(6));
  s.landmarks.resize(in.take<uint8_t>());
  s.params.maskMode = in.take<int8_t>();
  s.params.minReliableBits = in.take<int8_t>();
  s.params.silenceDb = in.take<int8_t>();
  for (auto& v : s.fingerprints) v = in.take<uint32_t>();
  for (auto& v : s.masks) v = in.take<uint32_t>();
  for (auto& v : s.energyDb) v = in.take<float>();
  for (auto& v : s.onset) v = in.take<float>();
  for (auto& v : s.envelope) v = in.take<float>();
  for (auto& l : s.landmarks) l = {in.take<uint8_t>(), in.take<int32_t>()};
  return s;
}

}  // namespace qvl::fuzz
