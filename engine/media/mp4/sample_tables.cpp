#include "media/mp4/sample_tables.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "media/mp4/chunk_cursor.h"
#include "media/mp4/sample_clock.h"

namespace qvl::media::mp4 {
namespace {

template <typename T>
SampleList<T> refused() {
  return {false, "too many samples", {}};
}

// One time per sample of the clock, `pts` choosing presentation over decode times.
SampleList<int64_t> sampleTimes(const Movie& movie, const Track& track, bool pts) {
  SampleClock clock(movie, track);
  if (clock.remaining() > kMaxPerSampleEntries) return refused<int64_t>();
  SampleList<int64_t> times;
  times.entries.reserve(clock.remaining());
  while (!clock.done()) {
    const uint64_t n = clock.uniform();
    const uint64_t first = static_cast<uint64_t>(pts ? clock.pts() : clock.dts());
    for (uint64_t k = 0; k < n; ++k) times.entries.push_back(static_cast<int64_t>(first + k * clock.delta()));
    clock.skip(n);
  }
  return times;
}

// Locations the cursor yields, counted a stretch at a time: a stated sample count beyond the
// chunks that hold samples asks for no memory.
uint64_t locationCount(const Track& track) {
  uint64_t count = 0;
  for (ChunkCursor cursor(track); !cursor.done();) {
    const uint64_t n = cursor.uniform();
    count += n;
    cursor.skip(n);
  }
  return count;
}

}  // namespace

SampleList<int64_t> sampleDts(const Movie& movie, const Track& track) { return sampleTimes(movie, track, false); }

SampleList<int64_t> samplePts(const Movie& movie, const Track& track) { return sampleTimes(movie, track, true); }

SampleList<SampleLoc> sampleLocations(const Track& track) {
  const uint64_t count = locationCount(track);
  if (count > kMaxPerSampleEntries) return refused<SampleLoc>();
  SampleList<SampleLoc> locations;
  locations.entries.reserve(count);
  for (ChunkCursor cursor(track); !cursor.done(); cursor.skip(1))
    locations.entries.push_back({cursor.offset(), cursor.size()});
  return locations;
}

int64_t presentationStart(const Movie& movie, const Track& track) {
  SampleClock clock(movie, track);
  if (clock.done()) return std::max<int64_t>(editOffset(movie, track), 0);
  // Within a stretch the times rise by a fixed step, so its first time is its smallest, and its
  // first time at or above 0 follows from the step; a stretch is cut where its times would wrap.
  std::optional<int64_t> smallest;
  std::optional<int64_t> smallestNonNegative;
  while (!clock.done()) {
    const int64_t first = clock.pts();
    const uint32_t delta = clock.delta();
    uint64_t n = clock.uniform();
    if (delta != 0) {
      const __int128 room = (static_cast<__int128>(std::numeric_limits<int64_t>::max()) - first) / delta + 1;
      if (room < static_cast<__int128>(n)) n = static_cast<uint64_t>(room);
    }
    if (!smallest || first < *smallest) smallest = first;
    std::optional<int64_t> firstNonNegative;
    if (first >= 0) {
      firstNonNegative = first;
    } else if (delta != 0) {
      const uint64_t k = (static_cast<uint64_t>(-(first + 1)) + delta) / delta;  // ceil(-first / delta)
      if (k < n) firstNonNegative = static_cast<int64_t>(static_cast<uint64_t>(first) + k * delta);
    }
    if (firstNonNegative && (!smallestNonNegative || *firstNonNegative < *smallestNonNegative))
      smallestNonNegative = firstNonNegative;
    clock.skip(n);
  }
  if (track.edits.empty()) return *smallest;
  return smallestNonNegative ? *smallestNonNegative : *smallest;
}

int64_t totalDuration(const Track& track) {
  uint64_t total = 0;
  for (const auto& run : track.sttsRuns) total += uint64_t{run.count} * run.delta;
  return static_cast<int64_t>(total);
}

Rational averageRate(const Track& track) {
  const int64_t total = totalDuration(track);
  const unsigned __int128 samples = static_cast<unsigned __int128>(track.sampleCount) * track.timescale;
  if (total <= 0 || samples == 0 || samples > std::numeric_limits<int64_t>::max()) return Rational(0, 1);
  return Rational(static_cast<int64_t>(samples), total);
}

Rational baseRate(const Track& track) {
  const Track::SttsRun* pick = nullptr;
  for (const auto& run : track.sttsRuns)
    if (run.delta != 0 && (!pick || run.count > pick->count)) pick = &run;
  if (!pick || track.timescale == 0) return Rational(0, 1);
  return Rational(track.timescale, pick->delta);
}

}  // namespace qvl::media::mp4
