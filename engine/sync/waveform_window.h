#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/mixed_segment_reader.h"
#include "audio/segment_resampler.h"
#include "foundation/cancellation_token.h"
#include "fp/cross_correlation.h"
#include "sync/cand_result.h"
#include "sync/sync_options.h"

namespace qvl::sync {

// One window of B as the correlation takes it: its samples at the refinement rate and the
// transform of their tapered copy.
struct OtherWindow {
  int32_t rate = 0;
  int64_t start = 0;  // counted at `rate`
  int64_t length = 0;
  size_t taper = 0;
  size_t transformSize = 0;
  std::vector<float> samples;
  std::vector<std::complex<double>> spectrum;
};

// The buffers of window measurements, grown on the first window and reused by the next ones;
// one per thread.
struct WindowWork {
  std::vector<float> readA, readB;               // the files' own samples around each window
  audio::SegmentResampler resampleA, resampleB;  // one per file, as the files' rates may differ
  std::vector<float> x;                          // A's window at the refinement rate
  std::vector<float> taperedX, taperedY;
  fp::TukeyWeights taperX, taperY;
  OtherWindow otherNow;  // B's window when it is not kept
  // B's windows kept for the next candidates and pairs of the same file B: a clip's stretches
  // are searched again, at the same places, for every candidate and every reference file. Kept
  // first come first kept up to kKeptWindowBytes, so that a clip with more windows than that
  // still reuses those kept. Nothing is kept before keepWindowsOf names the file. The first
  // `keptCount` entries are kept; the others only lend their buffers to the next file's windows.
  std::string keptFile;
  std::vector<OtherWindow> kept;
  size_t keptCount = 0;
  size_t keptBytes = 0;
  fp::CorrelationWork correlation;
};

inline constexpr size_t kKeptWindowBytes = size_t{32} << 20;

// From now on B's windows are those of `file` (its path and channel choice): windows kept for
// another file are dropped.
void keepWindowsOf(WindowWork& work, const std::string& file);

// `length` mono samples at `rate` from sample `start` (counted at `rate`), resampled from the
// reader's own samples read into `buffer`; false when the read fails or is cancelled, `out` then unchanged.
bool loadRefineWindow(audio::MixedSegmentReader& reader, int32_t rate, int64_t start, uint64_t length,
                      std::vector<float>& buffer, audio::SegmentResampler& resampler, std::vector<float>& out,
                      const CancellationToken* token);

// One waveform window from timeA on A, searched ± searchSeconds around `expectedOffset`.
RefinedSegment measureWindow(audio::MixedSegmentReader& a, audio::MixedSegmentReader& b, const SyncOptions& options,
                             double timeA, double expectedOffset, const CancellationToken* token, WindowWork& work);

}  // namespace qvl::sync
