#include "session/recorder_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>

#include <fmt/format.h>

#include "foundation/parallel_for.h"
#include "foundation/utf8_path.h"
#include "foundation/worker_count.h"
#include "media/probe/media_probe.h"
#include "session/camera_clock.h"
#include "session/camera_label.h"
#include "session/device_timeline.h"
#include "session/resolve_doubts.h"
#include "session/work_weights.h"
#include "sync/sync_engine.h"

namespace qvl::session {
namespace {

constexpr double kGapBetweenUntimedSeconds = 60.0;
constexpr double kPositionGuardSeconds = 5e8;
constexpr double kLastClipFraction = 0.999;
// The arbiter's own thresholds, with the frame and window lengths of the run's matching.
sync::ArbiterOptions arbiterOptions(const sync::SyncOptions& o) {
  sync::ArbiterOptions options{2.0, 0.5, 0.3, 0.4};
  if (o.analysis.sampleRate > 0 && o.features.hop > 0)
    options.frameSeconds = static_cast<double>(o.features.hop) / o.analysis.sampleRate;
  options.windowSeconds = o.windowSeconds;
  return options;
}
const sync::SequenceOptions kSequenceOptions{1.0};

void report(const ProgressCallback& progress, const char* phase, int done, int total, const std::filesystem::path& path,
            double fraction) {
  if (!progress) return;
  progress({phase, done, total, u8str(path.filename()), std::clamp(fraction, 0.0, 1.0)});
}

std::string failureText(const std::filesystem::path& path, const std::string& message) {
  return fmt::format("{}: {}", u8str(path), message);
}

std::string labelOf(const SessionClip& clip) {
  return clip.label.empty() ? cameraLabelFromName(clip.path) : clip.label;
}

// Never more workers than clips, and at least the calling thread.
int clipWorkers(int requested, size_t clips) {
  return std::max(1, std::min<int>(workerCount(requested), static_cast<int>(std::min<size_t>(clips, 1 << 20))));
}

// A worker that has prepared this many clips before the recorder is ready waits for it; this
// bounds the prepared clips held at once.
constexpr size_t kClipsPreparedAhead = 4;

// The recorder's prepared files and what the clips are matched against, filled once when the
// last reference file is prepared.
struct ReferenceSet {
  std::vector<sync::PreparedMedia> media;
  std::vector<std::string> names;
  std::vector<std::optional<double>> starts;
};

// What every worker shares. Workers first prepare the reference files, then clips; a clip is
// matched only once every reference file is prepared (the gate), so clips are prepared while the
// recorder still is. Workers write only through atomics, the slots of their own files, the
// progress mutex and, on the one thread that prepares the last reference file, the gate.
struct RunPool {
  const SessionInput& input;
  const CancellationToken* token;
  const ProgressCallback& progress;
  const sync::SyncEngine& engine;
  const std::vector<double>& referenceWeights;  // converted
  const std::vector<double>& clipWeights;       // converted
  const std::vector<size_t>& order;             // clip indices, heaviest first
  double totalWeight;
  int total;
  SessionResult& result;  // its references and time-line origin are written by the gate opener

  std::atomic<size_t> nextReference{0};
  std::atomic<size_t> referencesFinished{0};
  std::atomic<int> referencesPrepared{0};
  std::vector<sync::PrepareResult> preparedReferences{};  // by index, each written by its preparer

  // Lock order: gateMutex is a leaf, never held with the progress mutex or across any call out.
  std::mutex gateMutex{};
  std::condition_variable gateOpened{};
  bool gateOpen = false;  // guarded by gateMutex; `references` and `failure` are read-only after it
  ReferenceSet references{};
  std::string failure{};  // a reference file that could not be prepared

  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<int> finished{0};
  std::atomic<double> doneWeight{0};
  std::mutex progressMutex{};  // lock order: this, then whatever the callback takes
  double lastClipFraction = 0;
  std::vector<std::optional<ClipRun>> slots{};
  std::vector<std::string> failures{};

  void prepareReferences() {
    const size_t count = input.references.size();
    for (size_t r = nextReference++; r < count; r = nextReference++) {
      const std::filesystem::path& path = input.references[r];
      reportReference(path);
      sync::PrepareResult& prepared = preparedReferences[r];
      try {
        prepared = engine.prepare(path, token, {});
      } catch (const std::exception& error) {
        prepared.error = error.what();
      } catch (...) {
        prepared.error = "unexpected failure";
      }
      if (prepared.ok) {
        doneWeight.fetch_add(referenceWeights[r]);
        ++referencesPrepared;
      }
      if (++referencesFinished == count) openGate();
    }
  }

  void reportReference(const std::filesystem::path& path) {
    if (!progress) return;
    try {
      const std::lock_guard lock(progressMutex);
      report(progress, "reference", referencesPrepared.load(), total, path,
             doneWeight.load() / std::max(totalWeight, 1e-9));
    } catch (...) {
      // A failing progress callback must not end the run or the thread.
    }
  }

  // On the thread that finished the last reference file (or before the pool when there is none):
  // the first file in input order that was cancelled or failed ends the run; otherwise the
  // recorder's files are laid out on its time line.
  void openGate() {
    try {
      for (size_t r = 0; r < preparedReferences.size() && !stop.load(); ++r) {
        const sync::PrepareResult& prepared = preparedReferences[r];
        if (prepared.cancelled || isCancelled(token)) {
          stop.store(true);
        } else if (!prepared.ok) {
          failure = failureText(input.references[r], prepared.error);
          stop.store(true);
        }
      }
      if (!stop.load()) layOutReferences();
    } catch (...) {
      failure = "unexpected failure";
      stop.store(true);
    }
    {
      const std::lock_guard lock(gateMutex);
      gateOpen = true;
    }
    gateOpened.notify_all();
  }

  void layOutReferences();

  bool isGateOpen() {
    const std::lock_guard lock(gateMutex);
    return gateOpen;
  }

  // false: the run stops.
  bool waitForGate() {
    std::unique_lock lock(gateMutex);
    gateOpened.wait(lock, [this] { return gateOpen; });
    return !stop.load();
  }

  // The next clip index, or nothing when the clips are all taken or the run stops.
  std::optional<size_t> takeClip() {
    const size_t k = next++;
    if (k >= order.size() || stop.load()) return std::nullopt;
    if (isCancelled(token)) {
      stop.store(true);
      return std::nullopt;
    }
    return order[k];
  }

  sync::PrepareResult prepareClip(size_t index) {
    sync::PrepareResult prepared;
    // Nothing may leave a pool thread: a throw becomes the clip's failure.
    try {
      prepared = engine.prepare(input.clips[index].path, token, {});
    } catch (const std::exception& error) {
      prepared.error = error.what();
    } catch (...) {
      prepared.error = "unexpected failure";
    }
    return prepared;
  }

  // false: the clip run was dropped because of a cancellation.
  bool matchClip(size_t index, const sync::PrepareResult& prepared, sync::WindowWork& work) {
    const SessionClip& clip = input.clips[index];
    if (prepared.cancelled) return false;
    if (!prepared.ok) {
      failures[index] = failureText(clip.path, prepared.error);
      return true;
    }
    ClipRun run;
    run.path = clip.path;
    run.label = labelOf(clip);
    run.duration = preparedDuration(prepared.media);
    run.measuredChannels = prepared.media.measuredChannels;
    // One clip against every reference file: the clip's windows are read and transformed once.
    for (const sync::PreparedMedia& reference : references.media) {
      run.results.push_back(engine.syncPair(reference, prepared.media, token, work));
      if (isCancelled(token)) return false;
    }
    std::vector<sync::ArbiterInput> inputs;
    for (size_t r = 0; r < run.results.size(); ++r) inputs.push_back({references.starts[r], &run.results[r]});
    run.arbiter = sync::arbitrate(inputs, arbiterOptions(input.options));

    run.sequenceClip.name = u8str(clip.path.filename());
    run.sequenceClip.durationSeconds = run.duration;
    run.sequenceClip.arbitrated = run.arbiter.found;
    if (run.arbiter.found) {
      run.sequenceClip.candidates.push_back({run.arbiter.position, run.arbiter.support});
    } else {
      for (size_t r = 0; r < run.results.size(); ++r) {
        const sync::SyncResult& result = run.results[r];
        const bool usable = result.status == sync::SyncStatus::weakMatch ||
                            result.status == sync::SyncStatus::reliable || result.status == sync::SyncStatus::verified;
        if (references.starts[r] && result.hasOffset && usable) {
          run.sequenceClip.candidates.push_back({*references.starts[r] + result.offsetSeconds, result.support});
        }
      }
    }
    slots[index] = std::move(run);
    return true;
  }

  // false: the run stops.
  bool finishClip(size_t index, const sync::PrepareResult& prepared, sync::WindowWork& work) {
    bool keepGoing = true;
    try {
      keepGoing = matchClip(index, prepared, work);
    } catch (const std::exception& error) {
      slots[index].reset();
      failures[index] = failureText(input.clips[index].path, error.what());
    } catch (...) {
      slots[index].reset();
      failures[index] = failureText(input.clips[index].path, "unexpected failure");
    }
    if (!keepGoing) {
      stop.store(true);
      return false;
    }
    try {
      reportClip(index);
    } catch (...) {
      // A failing progress callback must not end the run or the thread.
    }
    return true;
  }

  void reportClip(size_t index) {
    const int c = finished.fetch_add(1);
    const double w = doneWeight.fetch_add(clipWeights[index]) + clipWeights[index];
    if (!progress) return;
    const std::lock_guard lock(progressMutex);
    lastClipFraction = std::max(lastClipFraction, std::min(kLastClipFraction, w / std::max(totalWeight, 1e-9)));
    report(progress, "clips", std::min(total - 1, referencesPrepared.load() + c + 1), total, input.clips[index].path,
           lastClipFraction);
  }

  void work() {
    prepareReferences();
    // Clips prepared while the recorder's files still are; matched once they are ready.
    std::vector<std::pair<size_t, sync::PrepareResult>> ahead;
    while (ahead.size() < kClipsPreparedAhead && !isGateOpen()) {
      const std::optional<size_t> index = takeClip();
      if (!index) break;
      ahead.emplace_back(*index, prepareClip(*index));
    }
    if (!waitForGate()) return;
    sync::WindowWork work;  // the window buffers of this thread, grown once
    for (const auto& [index, prepared] : ahead)
      if (!finishClip(index, prepared, work)) return;
    ahead.clear();
    while (const std::optional<size_t> index = takeClip())
      if (!finishClip(*index, prepareClip(*index), work)) return;
  }
};

// Gives every file without a start one after the timed files, in name order, 60 s apart.
void placeUntimed(std::vector<ReferenceFile>& files) {
  bool anyTimed = false;
  double latestEnd = 0;
  std::vector<ReferenceFile*> untimed;
  for (ReferenceFile& file : files) {
    if (file.start) {
      anyTimed = true;
      latestEnd = std::max(latestEnd, *file.start + file.duration);
    } else {
      untimed.push_back(&file);
    }
  }
  std::stable_sort(untimed.begin(), untimed.end(),
                   [](const ReferenceFile* a, const ReferenceFile* b) { return a->name < b->name; });
  double next = anyTimed ? latestEnd + kGapBetweenUntimedSeconds : 0.0;
  for (ReferenceFile* file : untimed) {
    file->start = next;
    file->timeSource = "order";
    next += file->duration + kGapBetweenUntimedSeconds;
  }
}

// A position this far out means the recorder file had no time of its own: keep the clip
// unplaced and in review, so rows, the clock pass and the export agree.
void guardPosition(sync::ClipPlacement& placement) {
  if (!placement.devicePosition || *placement.devicePosition < kPositionGuardSeconds) return;
  placement.devicePosition.reset();
  placement.alternativePosition.reset();
  placement.decision = sync::PlacementDecision::needsReview;
  const std::string text = "reference file has no time reference: position is within the file";
  placement.note = placement.note.empty() ? text : text + "; " + placement.note;
}

void cameraClockPass(SessionResult& result) {
  std::map<std::filesystem::path, CameraClock> clocks;
  for (const ClipRun& clip : result.clips) clocks[clip.path] = readCameraClock(clip.path, clip.duration);

  std::vector<SessionResult::Skipped> stillSkipped;
  for (const SessionResult::Skipped& skipped : result.skipped) {
    if (!skipped.noAudio) {
      stillSkipped.push_back(skipped);
      continue;
    }
    const media::MediaInfo info = media::MediaProbe::probe(skipped.path);
    ClipRun clip;
    clip.path = skipped.path;
    clip.label = skipped.label;
    clip.duration = info.durationUs ? static_cast<double>(*info.durationUs) / 1e6 : 0.0;
    clip.noAudio = true;
    clip.placement.clip = u8str(skipped.path.filename());
    clip.placement.durationSeconds = clip.duration;
    clip.placement.note = "no audio stream";
    clocks[clip.path] = readCameraClock(clip.path, clip.duration);
    result.clips.push_back(std::move(clip));
  }
  result.placedByClock = placeByCameraClock(result, clocks);

  std::vector<ClipRun> kept;
  std::vector<SessionResult::Skipped> unplaced;
  for (ClipRun& clip : result.clips) {
    if (clip.noAudio && !clip.placement.byTime) {
      unplaced.push_back({clip.path, clip.label, true});
    } else {
      kept.push_back(std::move(clip));
    }
  }
  result.clips = std::move(kept);
  stillSkipped.insert(stillSkipped.end(), unplaced.begin(), unplaced.end());
  result.skipped = std::move(stillSkipped);
}

void RunPool::layOutReferences() {
  std::vector<double> durations;
  for (sync::PrepareResult& prepared : preparedReferences) {
    durations.push_back(preparedDuration(prepared.media));
    references.media.push_back(std::move(prepared.media));
  }
  const std::vector<sync::TimelinePlacement> timeline = sync::placeOnDeviceTimeline(input.references, durations);
  std::optional<double> origin;
  for (const sync::TimelinePlacement& placement : timeline) {
    if (placement.start && (!origin || *placement.start < *origin)) origin = placement.start;
  }
  result.timelineOrigin = origin;
  for (size_t r = 0; r < input.references.size(); ++r) {
    ReferenceFile file;
    file.path = input.references[r];
    file.name = u8str(file.path.filename());
    file.duration = durations[r];
    file.timeSource = timeline[r].timeSource;
    file.measuredChannels = references.media[r].measuredChannels;
    if (timeline[r].start) file.start = *timeline[r].start - *origin;
    result.references.push_back(std::move(file));
  }
  placeUntimed(result.references);
  for (ReferenceFile& file : result.references) {
    file.arbitrationStart = file.start.value_or(0.0);
    references.names.push_back(file.name);
    references.starts.push_back(file.start);
  }
}

}  // namespace

double preparedDuration(const sync::PreparedMedia& media) {
  if (media.stream.length >= 1 && media.stream.sampleRate >= 1) {
    return static_cast<double>(media.stream.length) / media.stream.sampleRate;
  }
  const int rate = media.features.params.sampleRate;
  return rate > 0 ? static_cast<double>(media.features.samples) / rate : 0.0;
}

SessionResult runSession(const SessionInput& input, const CancellationToken* token, const ProgressCallback& progress) {
  SessionResult result;
  const sync::SyncEngine engine(input.options);
  const size_t referenceCount = input.references.size();
  const size_t clipCount = input.clips.size();
  const int total = static_cast<int>(referenceCount + clipCount);

  // Work weights: seconds of media, turned into the expected cost of each file.
  std::vector<ScannedFile> scans(referenceCount + clipCount);
  if (progress) {
    std::vector<std::filesystem::path> all = input.references;
    for (const SessionClip& clip : input.clips) all.push_back(clip.path);
    scans = scanFiles(all, progress);
  }
  std::vector<double> referenceWeights(referenceCount), clipWeights(clipCount);
  const double pairs = static_cast<double>(std::max<size_t>(referenceCount, 1));
  for (size_t r = 0; r < referenceCount; ++r) referenceWeights[r] = scans[r].weight / 1000.0;
  for (size_t c = 0; c < clipCount; ++c) {
    const double w = scans[referenceCount + c].weight;
    clipWeights[c] = (0.01 * w + 0.2) * pairs + w / 300.0;
  }
  const double totalWeight = std::accumulate(referenceWeights.begin(), referenceWeights.end(), 0.0) +
                             std::accumulate(clipWeights.begin(), clipWeights.end(), 0.0);

  // One pool prepares the reference files, then the clips; the heaviest clips first so that no
  // long clip is left for the end.
  std::vector<size_t> order(clipCount);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return clipWeights[a] > clipWeights[b]; });
  RunPool pool{.input = input,
               .token = token,
               .progress = progress,
               .engine = engine,
               .referenceWeights = referenceWeights,
               .clipWeights = clipWeights,
               .order = order,
               .totalWeight = totalWeight,
               .total = total,
               .result = result};
  pool.preparedReferences.resize(referenceCount);
  pool.slots.resize(clipCount);
  pool.failures.resize(clipCount);
  if (referenceCount == 0) pool.openGate();
  runOnThreads(clipWorkers(input.threads, clipCount), [&pool](int) { pool.work(); });
  if (!pool.failure.empty()) {
    result.error = pool.failure;
    return result;
  }
  if (pool.stop.load() || isCancelled(token)) {
    result.cancelled = true;
    return result;
  }
  const std::vector<std::string>& referenceNames = pool.references.names;
  const std::vector<std::optional<double>>& referenceStarts = pool.references.starts;

  std::vector<sync::SequenceClip> sequenceClips;
  for (size_t c = 0; c < clipCount; ++c) {
    if (pool.slots[c]) {
      sequenceClips.push_back(pool.slots[c]->sequenceClip);
      result.clips.push_back(std::move(*pool.slots[c]));
    } else if (!pool.failures[c].empty()) {
      result.warnings.push_back(pool.failures[c]);
      result.skipped.push_back({input.clips[c].path, labelOf(input.clips[c]),
                                pool.failures[c].find("No audio stream") != std::string::npos,
                                scans[referenceCount + c].unreadable});
    }
  }
  const std::vector<sync::SequenceOutcome> outcomes = sync::checkSequence(sequenceClips, kSequenceOptions);
  for (size_t i = 0; i < result.clips.size(); ++i) {
    ClipRun& clip = result.clips[i];
    clip.sequence = outcomes[i];
    clip.placement = sync::decidePlacement({u8str(clip.path.filename()), clip.duration, &clip.arbiter, &clip.results,
                                            &referenceNames, &referenceStarts, &clip.sequence, &clip.sequenceClip});
    guardPosition(clip.placement);
  }
  resolveDoubts(result);
  if (input.cameraClock) cameraClockPass(result);

  if (progress) progress({"done", total, total, std::string(), 1.0});
  result.ok = true;
  return result;
}

}  // namespace qvl::session
