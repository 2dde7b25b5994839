/*
 * Runs two parallel passes over the input clips. The first prepares each clip into its own slot of
 * `clips` and `prepared`; the second screens and matches pairs of prepared clips and gathers the
 * matches in one locked table. The second pass can start only when the first has ended, since the
 * pair list is built from the labels and `prepared` flags. Grouping then runs on the calling
 * thread over the finished table. A cancellation seen by a worker sets `stop`, and the check after
 * each pass drops everything gathered so far.
 */
#include "session/cameras_only_run.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/parallel_for.h"
#include "foundation/utf8_path.h"
#include "foundation/worker_count.h"
#include "media/probe/media_probe.h"
#include "session/camera_clock.h"
#include "session/camera_label.h"
#include "session/work_weights.h"
#include "sync/sync_engine.h"
#include "sync/waveform_window.h"

namespace qvl::session {
namespace {

constexpr double kPrepareShare = 0.4;  // of the progress bar; the pairs take the rest
constexpr int kPairsPerReport = 50;

// Prefers the stream's own length and falls back to the samples counted for the features when the
// length or rate is missing: 480000 samples at 48000 Hz give 10 s.
double preparedDuration(const sync::PreparedMedia& media) {
  if (media.stream.length > 0 && media.stream.sampleRate > 0)
    return static_cast<double>(media.stream.length) / media.stream.sampleRate;
  return static_cast<double>(media.features.samples) / media.features.params.sampleRate;
}

// Serialises the callback and keeps the reported fraction from going back.
class Reporter {
 public:
  explicit Reporter(const std::function<void(const Progress&)>& callback) : callback_(callback) {}
  void operator()(const char* phase, int done, int total, std::string file, double fraction) {
    if (!callback_) return;
    const std::lock_guard lock(mutex_);  // taken alone: never together with the pair table's
    // Workers may get here out of order: 0.30 arriving after 0.32 is reported as 0.32 again. Only
    // the fraction is held; `done` can still step back.
    last_ = std::max(last_, std::clamp(fraction, 0.0, 1.0));
    // Called with the lock held, so a slow callback holds up every other worker that wants to
    // report.
    callback_(Progress{phase, done, total, std::move(file), last_});
  }

 private:
  // A reference, not a copy: the caller's function must outlive the reporter.
  const std::function<void(const Progress&)>& callback_;
  std::mutex mutex_;
  double last_ = 0;
};

SessionResult cancelledResult() {
  SessionResult result;
  result.cancelled = true;
  return result;
}

}  // namespace

SessionResult runCamerasOnly(const CameraOnlyInput& input, const CancellationToken* token,
                             const std::function<void(const Progress&)>& progress, CameraOnlyStats* stats) {
  const sync::SyncEngine engine(input.options);
  const int threads = workerCount(input.threads);
  const int n = static_cast<int>(input.clips.size());
  Reporter report(progress);
  std::atomic<bool> stop{false};

  // The weights feed nothing but the progress fraction, so 1.0 serves when nobody listens.
  std::vector<double> weights(n, 1.0);
  if (progress) {
    std::vector<std::filesystem::path> paths;
    for (const SessionClip& clip : input.clips) paths.push_back(clip.path);
    const std::vector<ScannedFile> scans = scanFiles(paths, progress);
    for (int i = 0; i < n; ++i) weights[i] = scans[i].weight;
  }
  double totalWeight = 0;
  for (const double w : weights) totalWeight += w;

  // Sized up front so that each worker writes only index i and needs no lock.
  std::vector<CameraOnlyClip> clips(n);
  std::vector<std::optional<sync::PreparedMedia>> prepared(n);
  for (int i = 0; i < n; ++i) {
    clips[i].path = input.clips[i].path;
    clips[i].label = input.clips[i].label.empty() ? cameraLabelFromName(input.clips[i].path) : input.clips[i].label;
  }

  std::atomic<double> finishedWeight{0};
  std::atomic<int> finishedClips{0};
  parallelFor(n, threads, stop, [&](int i, int) {
    if (isCancelled(token)) {
      stop.exchange(true);
      return;
    }
    CameraOnlyClip& clip = clips[i];
    const ProbedFile probed = probeFile(clip.path);
    clip.timecode = timecodeOf(probed.info);
    clip.unreadable = probed.unreadable;
    sync::PrepareResult made = engine.prepare(clip.path, token, {});
    if (made.cancelled) {
      stop.exchange(true);
      return;
    }
    if (made.ok) {
      clip.prepared = true;
      clip.duration = preparedDuration(made.media);
      clip.measuredChannels = made.media.measuredChannels;
      // Moved last, because the lines above still read from `made.media`.
      prepared[i] = std::move(made.media);
    } else {
      clip.error = made.error;
    }
    // `fetch_add` returns the sum before this clip. With weights 1 and 3, the second to finish
    // gets (1 + 3) * 0.4 / 4 = 0.4, the end of this pass's share.
    const double before = finishedWeight.fetch_add(weights[i]);
    const int done = ++finishedClips;
    report("prepare", done, n, u8str(clip.path.filename()),
           (before + weights[i]) * kPrepareShare / std::max(totalWeight, 1e-9));
  });
  if (stop.load() || isCancelled(token)) return cancelledResult();

  // Every pair of prepared clips from two cameras, once; clips of one camera are never compared.
  const std::vector<int> order = cameraLabelOrder(clips);
  // `order` holds prepared clips only, which makes the `*prepared[...]` dereferences below valid.
  // Labels A, A, B give two pairs.
  std::vector<std::pair<int, int>> pairs;
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j)
      if (clips[order[i]].label != clips[order[j]].label) pairs.emplace_back(order[i], order[j]);

  CameraPairResults table;
  std::mutex tableMutex;  // guards `table` only: never held while matching or reporting
  std::atomic<int> handledPairs{0};
  const int pairCount = static_cast<int>(pairs.size());
  std::vector<sync::WindowWork> windowWork(static_cast<size_t>(threads));  // one per worker
  parallelFor(pairCount, threads, stop, [&](int k, int worker) {
    if (isCancelled(token)) {
      stop.exchange(true);
      return;
    }
    const auto [a, b] = pairs[k];
    // `order` follows labels, so a may exceed b: (5, 2) becomes (2, 5). The key also fixes which
    // clip goes first into the match.
    const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
    if (engine.screenPair(*prepared[key.first], *prepared[key.second], token).found) {
      bool known = false;
      {
        const std::lock_guard lock(tableMutex);
        known = table.count(key) > 0;
      }
      if (!known) {
        sync::WindowWork& work = windowWork[static_cast<size_t>(worker)];
        // Windows kept from this worker's last pair would spare reads of B, and a decoder's output
        // depends on what it decoded before: the result would follow the scheduling.
        sync::keepWindowsOf(work, {});
        sync::SyncResult matched = engine.syncPair(*prepared[key.first], *prepared[key.second], token, work);
        const std::lock_guard lock(tableMutex);
        table.emplace(key, std::move(matched));
      }
    }
    // Pairs the screen rejects count too, so the fraction reaches 1.0: 50 of 100 pairs give 0.4 +
    // 50 * 0.6 / 100 = 0.7.
    const int done = ++handledPairs;
    if (done % kPairsPerReport == 0 || done == pairCount)
      report("pairs", done, pairCount, u8str(clips[a].path.filename()),
             kPrepareShare + done * (1.0 - kPrepareShare) / std::max(pairCount, 1));
  });
  // A match cut short by the token may already be in the table, so the table must not be used
  // after a cancellation.
  if (stop.load() || isCancelled(token)) return cancelledResult();

  SessionResult result;
  CameraOnlyStats counted;
  counted.pairsScreened = handledPairs.load();
  counted.pairsCompared = static_cast<int32_t>(table.size());
  groupCameraClips(clips, order, table, result, counted);
  report("done", 1, 1, "", 1.0);
  result.ok = true;
  if (stats) *stats = counted;
  return result;
}

}  // namespace qvl::session
