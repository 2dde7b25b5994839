#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rational.h"
#include "media/mp4/movie.h"

namespace qvl::media::mp4 {

// One sample's place in the file.
struct SampleLoc {
  uint64_t offset = 0;
  uint32_t size = 0;
};

// The per-sample forms below give every sample of tracks of up to this many samples (days of
// 48 kHz AAC, 77 hours of 60 fps video, but under 6 minutes of PCM with one table sample per
// frame). A longer list, which a damaged table can ask for in a few bytes, is refused with an
// error before anything is allocated for it: walk such tracks with PacketIterator, which needs no
// per-sample memory.
inline constexpr uint64_t kMaxPerSampleEntries = uint64_t{1} << 24;

// One value per sample, or why there is none: `ok` false with `error` when the track has more
// samples than kMaxPerSampleEntries. A track without samples gives an empty list that is ok.
template <typename T>
struct SampleList {
  bool ok = true;
  std::string error;
  std::vector<T> entries;
};

// Decode time of every sample (as many as the stts counts add up to), track timescale units,
// edit offset applied.
SampleList<int64_t> sampleDts(const Movie& movie, const Track& track);
// Presentation time of every sample: the decode time plus its ctts offset.
SampleList<int64_t> samplePts(const Movie& movie, const Track& track);
// File offset and size of every sample, at most `sampleCount` of them.
SampleList<SampleLoc> sampleLocations(const Track& track);

// First presented time, track timescale units; computed from the runs, without per-sample memory.
int64_t presentationStart(const Movie& movie, const Track& track);

// Sum of the sample durations, track timescale units.
int64_t totalDuration(const Track& track);
// Samples per second over the whole track; 0/1 when it cannot be computed.
Rational averageRate(const Track& track);
// Samples per second of the sample duration of the longest stts run; 0/1 when there is none.
Rational baseRate(const Track& track);

}  // namespace qvl::media::mp4
