#pragma once

#include <cstdint>
#include <vector>

#include "audio/mixed_segment_reader.h"
#include "audio/segment_resampler.h"
#include "foundation/cancellation_token.h"
#include "fp/cross_correlation.h"
#include "sync/cand_result.h"
#include "sync/sync_options.h"

namespace qvl::sync {

// The buffers of one pair's window measurements, grown on the first window and reused by the
// next ones; one per thread.
struct WindowWork {
  std::vector<float> readA, readB;  // the files' own samples around each window
  audio::SegmentResampler resampleA, resampleB;  // one per file, as the files' rates may differ
  std::vector<float> x, y;          // the windows at the refinement rate
  std::vector<float> taperedX, taperedY;
  fp::CorrelationWork correlation;
};

// `length` mono samples at `rate` from sample `start` (counted at `rate`), resampled from the
// reader's own samples read into `buffer`; false when the read fails or is cancelled, `out` then unchanged.
bool loadRefineWindow(audio::MixedSegmentReader& reader, int32_t rate, int64_t start, uint64_t length,
                      std::vector<float>& buffer, audio::SegmentResampler& resampler, std::vector<float>& out,
                      const CancellationToken* token);

// One waveform window from timeA on A, searched ± searchSeconds around `expectedOffset`.
RefinedSegment measureWindow(audio::MixedSegmentReader& a, audio::MixedSegmentReader& b, const SyncOptions& options,
                             double timeA, double expectedOffset, const CancellationToken* token, WindowWork& work);

}  // namespace qvl::sync
