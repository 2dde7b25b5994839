/*
 * Turns media files into prepared feature sets and wraps the matching of two such sets.
 * Preparation parses a file once, reads its stream description, extracts or loads its features and
 * gathers both into one result. The public entry points hand over to private workers and turn an
 * allocation failure into an ordinary failed result, so callers check the result rather than catch
 * that exception.
 */
#include "sync/sync_engine.h"

#include <chrono>
#include <new>
#include <utility>

#include "audio/audio_reader.h"
#include "foundation/file_stamp.h"
#include "foundation/logger.h"
#include "foundation/utf8_path.h"
#include "fp/extract_features.h"
#include "sync/pair_report.h"
#include "sync/waveform_window.h"

namespace qvl::sync {

// Extraction gets both option sets, so the rate is copied here once, before a file can be prepared
// with two that differ.
SyncEngine::SyncEngine(SyncOptions options) : options_(std::move(options)) {
  options_.features.sampleRate = options_.analysis.sampleRate;
}

// A file or pair that needs more memory than there is fails alone; the run goes on.
PrepareResult SyncEngine::prepare(const std::filesystem::path& file, const CancellationToken* token,
                                  const std::function<void(double)>& progress) const {
  try {
    return prepareFile(file, token, progress);
  } catch (const std::bad_alloc&) {
    // Whatever prepareFile had built is gone after unwinding, so a fresh result is returned with
    // ok and cancelled both false. Other exceptions still reach the caller.
    PrepareResult failed;
    failed.error = "not enough memory";
    return failed;
  }
}

SyncResult SyncEngine::syncPair(const PreparedMedia& reference, const PreparedMedia& other,
                                const CancellationToken* token) const {
  // These buffers end with the call, so nothing measured here is reused for a later pair.
  WindowWork work;
  return syncPair(reference, other, token, work);
}

SyncResult SyncEngine::syncPair(const PreparedMedia& reference, const PreparedMedia& other,
                                const CancellationToken* token, WindowWork& work) const {
  // Taken outside the try block so that the handler can still report the time spent before memory
  // ran out.
  const auto begin = std::chrono::steady_clock::now();
  try {
    return matchPair(reference, other, token, work);
  } catch (const std::bad_alloc&) {
    SyncResult failed = pairResult(reference, other);
    failed.status = SyncStatus::failed;
    failed.explanation = "not enough memory";
    failed.matchSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return failed;
  }
}

SyncResult SyncEngine::pairResult(const PreparedMedia& reference, const PreparedMedia& other) {
  SyncResult result;
  // With a reference at 48000 Hz the unit is 1/48000 s, so a count of 96000 means 2 seconds.
  result.timeBase = Rational(1, reference.stream.sampleRate);
  result.channelsReference = reference.channelsText;
  result.channelsOther = other.channelsText;
  return result;
}

PrepareResult SyncEngine::prepareFile(const std::filesystem::path& file, const CancellationToken* token,
                                      const std::function<void(double)>& progress) const {
  const auto begin = std::chrono::steady_clock::now();
  PrepareResult result;
  // Before the file is opened: a rewrite while it is read then shows as a changed stamp.
  const std::optional<FileStamp> stamp = fileStamp(file);
  // Parsed once: the stream description, the channel choice and the analysis all read this parse.
  const std::shared_ptr<const audio::ParsedMedia> parsed = audio::parseMedia(file);
  {
    // The inner scope destroys this reader before extraction starts; only its description is kept.
    audio::AudioReader reader;
    if (!reader.open(parsed, audio::AudioReader::Options{})) {
      result.error = reader.error;
      return result;
    }
    result.media.stream = reader.desc;
  }
  fp::ExtractResult extracted =
      fp::extractFeatures(parsed, options_.analysis, options_.features, options_.cacheDir, token, progress);
  if (!extracted.ok) {
    result.error = std::move(extracted.error);
    // A cancelled run also has ok false, so this flag is what tells a stop from a real failure.
    result.cancelled = extracted.cancelled;
    return result;
  }
  result.ok = true;
  PreparedMedia& media = result.media;
  media.path = file;
  media.features = std::move(extracted.features);
  media.cached = extracted.cached;
  media.channels = std::move(extracted.channels);
  media.channelsText = std::move(extracted.channelsText);
  // The measurement is kept only together with the stamp taken before reading; without a stamp it
  // could not be tied to a state of the file, so it is dropped.
  if (stamp && extracted.audible)
    media.measuredChannels = audio::MeasuredChannels{*stamp, std::move(*extracted.audible)};
  // Created even for cached features. Copies of this PreparedMedia share the one holder through
  // the pointer.
  media.transforms = std::make_shared<fp::KeptTransforms>();
  media.prepareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  const fp::FeatureSet& f = media.features;
  // The cast keeps fractions, so 24000 samples at 16000 Hz give 1.5 s, and a rate of 0 gives 0
  // instead of a division by zero.
  const double seconds = f.params.sampleRate > 0 ? static_cast<double>(f.samples) / f.params.sampleRate : 0.0;
  logInfo("sync", "prepared {} ({:.1f} s audio, {} frames, {} landmarks, {:.2f} s{}; channels {})",
          u8str(file.filename()), seconds, f.frameCount(), f.landmarks.size(), media.prepareSeconds,
          media.cached ? ", cached" : "", media.channelsText);
  return result;
}

RefinedSegment SyncEngine::measureWindow(audio::MixedSegmentReader& a, audio::MixedSegmentReader& b,
                                         const SyncOptions& options, double timeA, double expectedOffset,
                                         const CancellationToken* token) {
  WindowWork work;
  // The namespace must be spelled out, since the plain name would find this member function, which
  // takes no work buffers.
  return sync::measureWindow(a, b, options, timeA, expectedOffset, token, work);
}

std::string SyncEngine::report(const SyncResult& result, const std::string& referenceName,
                               const std::string& otherName) {
  return toText(result, referenceName, otherName);
}

}  // namespace qvl::sync
