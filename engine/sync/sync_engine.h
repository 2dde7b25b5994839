#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "audio/mixed_segment_reader.h"
#include "foundation/cancellation_token.h"
#include "sync/prepared_media.h"
#include "sync/sync_options.h"
#include "sync/sync_result.h"
#include "sync/waveform_window.h"

namespace qvl::sync {

// The cheap answer to "do these two files share sound at all", from their features only.
struct ScreenResult {
  bool found = false;        // a fingerprint segment matched at the chosen offset, or the fingerprints
                             // could not judge it while many landmarks agree on an offset (then
                             // matched and evaluated are 0)
  double offsetSeconds = 0;  // of b against a, to a feature frame
  int32_t matched = 0;
  int32_t evaluated = 0;
};

// The pair engine: prepares files and finds, verifies and rates the offset between two of them.
// Every operation is const or static and keeps no state, so one engine serves many threads at
// once over the same prepared files.
class SyncEngine {
 public:
  // The feature parameters always take the analysis rate.
  explicit SyncEngine(SyncOptions options);

  const SyncOptions& options() const { return options_; }

  // Features, stream description and channel choice of one file. `token` may be null,
  // `progress` empty. Memory running out fails the file with "not enough memory".
  PrepareResult prepare(const std::filesystem::path& file, const CancellationToken* token,
                        const std::function<void(double)>& progress) const;

  // Where `other` (B) lies on `reference` (A). Failures and refusals come back in the result;
  // memory running out is a failure explained "not enough memory".
  SyncResult syncPair(const PreparedMedia& reference, const PreparedMedia& other, const CancellationToken* token) const;
  // The same with buffers the caller keeps for the next pairs of one thread: given the same
  // `other` again, its windows measured before are not read and transformed again.
  SyncResult syncPair(const PreparedMedia& reference, const PreparedMedia& other, const CancellationToken* token,
                      WindowWork& work) const;

  // Whether a and b share sound, by their features alone; reads no audio. A set token ends the
  // screen early with nothing found.
  ScreenResult screenPair(const PreparedMedia& a, const PreparedMedia& b,
                          const CancellationToken* token = nullptr) const;

  // One waveform window from timeA on A, searched ± searchSeconds around `expectedOffset`.
  static RefinedSegment measureWindow(audio::MixedSegmentReader& a, audio::MixedSegmentReader& b,
                                      const SyncOptions& options, double timeA, double expectedOffset,
                                      const CancellationToken* token);

  // A short text report, one line per aspect, each ending in a line feed.
  static std::string report(const SyncResult& result, const std::string& referenceName, const std::string& otherName);

 private:
  // What every result of the pair carries, a failed one too: the unit of its sample count (A's
  // sample rate) and both channel choices.
  static SyncResult pairResult(const PreparedMedia& reference, const PreparedMedia& other);
  PrepareResult prepareFile(const std::filesystem::path& file, const CancellationToken* token,
                            const std::function<void(double)>& progress) const;
  SyncResult matchPair(const PreparedMedia& reference, const PreparedMedia& other, const CancellationToken* token,
                       WindowWork& work) const;
  SyncOptions options_;
};

}  // namespace qvl::sync
