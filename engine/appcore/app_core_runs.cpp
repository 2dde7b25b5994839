// Synchronisation runs on the worker thread: start, progress with its time estimate, cancel, and
// the end of a run that installs the results.

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "appcore/app_core.h"
#include "appcore/local_time.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "foundation/logger.h"
#include "foundation/utf8_path.h"
#include "session/resolve_doubts.h"

namespace qvl::appcore {

namespace fs = std::filesystem;
using Lock = std::lock_guard<std::recursive_mutex>;

// One enabled recorder device as the worker sees it.
struct RecorderSet {
  std::string label;
  std::vector<fs::path> files;
};

// Everything the worker needs, copied at start so later changes of the devices do not reach it.
struct RunCapture {
  std::vector<RecorderSet> recorderSets;
  std::vector<session::SessionClip> clips;
  std::string cacheFolder;
  int32_t threads = 1;
  std::shared_ptr<CancellationToken> token;
};

namespace {

using Clock = std::chrono::system_clock;

std::string localClock(Clock::time_point when) { return localTimeText(Clock::to_time_t(when), "%H:%M"); }

std::string remainingText(double remainingSec) {
  const long long s = std::llround(remainingSec);
  if (s <= 59) return tr("m_left_minute");
  const long long minutes = (s + 30) / 60;
  if (s <= 3599) return arg(tr("m_left_min"), {std::to_string(minutes)});
  return arg(tr("m_left_hm"), {std::to_string(minutes / 60), std::to_string(minutes % 60)});
}

// Turns a run's "{path}: {message}" lines into "Clip skipped: name — reason" lines. The clip's own
// path is matched first, so a folder whose name holds ": " does not cut a line short; the paths
// are looked up by text, so thousands of skipped clips cost no more than their lines.
class SkippedClipLines {
 public:
  explicit SkippedClipLines(const std::vector<session::SessionResult::Skipped>& skipped)
      : pattern_(tr("m_skipped_clip")), noAudio_(tr("m_no_audio_stream")) {
    for (size_t i = 0; i < skipped.size(); ++i) firstByPath_.emplace(u8str(skipped[i].path), i);
  }

  std::string operator()(const std::string& line) const {
    // The first skipped clip, in the run's order, whose "path: " begins the line.
    std::optional<size_t> own;
    size_t ownLength = 0;
    for (size_t cut = line.find(": "); cut != std::string::npos; cut = line.find(": ", cut + 1)) {
      const auto found = firstByPath_.find(line.substr(0, cut));
      if (found != firstByPath_.end() && (!own || found->second < *own)) {
        own = found->second;
        ownLength = cut;
      }
    }
    std::string name = line;
    std::string reason;
    if (own) {
      name = line.substr(0, ownLength);
      reason = line.substr(ownLength + 2);
    } else if (const size_t cut = line.find(": "); cut != std::string::npos) {
      name = line.substr(0, cut);
      reason = line.substr(cut + 2);
    }
    if (reason == "No audio stream") reason = noAudio_;
    return arg(pattern_, {utf8(pathFromUtf8(name).filename()), reason});
  }

 private:
  std::string pattern_;
  std::string noAudio_;
  std::unordered_map<std::string, size_t> firstByPath_;
};

// What the end of a run installs, made from the worker's own runs before the core's lock is
// taken: the lines of many skipped clips and the frame-rate probe are no work for the lock.
struct RunEnd {
  std::vector<AppCore::Run> kept;     // the runs that went to their end
  std::vector<std::string> warnings;  // distinct lines, first seen first
  std::string error;                  // the last error of a failed run
  bool cancelled = false;
  std::optional<double> frameRate;
  size_t byClock = 0;  // clips placed by a clock
};

RunEnd endOfRuns(std::vector<AppCore::Run> runs, const session::MediaDescriber& describeMedia) {
  RunEnd end;
  std::unordered_set<std::string> seen;
  for (AppCore::Run& run : runs) {
    end.cancelled = end.cancelled || run.result.cancelled;
    if (!run.result.ok) {
      if (!run.result.error.empty()) end.error = run.result.error;
      continue;
    }
    const SkippedClipLines shown(run.result.skipped);
    for (const std::string& line : run.result.warnings) {
      std::string text = shown(line);
      if (seen.insert(text).second) end.warnings.push_back(std::move(text));
    }
    end.kept.push_back(std::move(run));
  }
  if (end.kept.empty() || end.cancelled) return end;
  const std::vector<session::ClipRun>& clips = end.kept.front().result.clips;
  for (const session::ClipRun& clip : clips) {
    const exporter::ExportMedia media =
        describeMedia(clip.path, clip.measuredChannels ? &*clip.measuredChannels : nullptr);
    if (media.hasVideo && media.frameDuration.num > 0) {
      end.frameRate = 1.0 / media.frameDuration.toDouble();
      break;
    }
  }
  for (const session::ClipRun& clip : clips) {
    const sync::PlacementDecision decision = clip.placement.decision;
    if (decision != sync::PlacementDecision::placed && decision != sync::PlacementDecision::placedByOrder) continue;
    // A clip with no pair, set in recording order, is not one the rows count as placed.
    end.byClock += clip.placement.byTime && !clip.single;
  }
  return end;
}

// A recorder run counts its own files and the camera clips together; the user is told of the clips
// being matched against the recorder, the one being worked on and how many there are.
std::string clipsText(const RecorderSet& set, const session::Progress& report) {
  const int files = static_cast<int>(set.files.size());
  const int clips = std::max(report.total - files, 0);
  const int current = std::clamp(report.done - files + 1, std::min(1, clips), clips);
  return arg(tr("m_ref_files"), {set.label, std::to_string(current), std::to_string(clips)});
}

session::SessionResult failedRun(const std::string& what) {
  session::SessionResult result;
  result.error = "the run stopped: " + what;
  return result;
}

}  // namespace

StartOutcome AppCore::start(bool replaceHandEdits) {
  RunCapture capture;
  // What can run and whether hand edits stand in the way are judged in the lock hold that starts
  // the run, after the last run's worker is joined: an edit made while that worker ended is never
  // replaced unasked. The join is without the lock; the worker ends through finishRun, which
  // takes it.
  for (;;) {
    std::thread previous;
    {
      Lock lock(mutex);
      State& s = *data;
      if (s.busy) return StartOutcome::busy;
      // The end of a run raises its events on the worker: a start from that listener would wait
      // for its own thread to end.
      if (s.workerThread == std::this_thread::get_id())
        throw std::logic_error(
            "a run cannot be started from the listener while the last run ends; "
            "send commands from the front end's own thread");
      if (!s.worker.joinable()) {
        if (!canStart()) break;
        if (!replaceHandEdits && s.handEdits() > 0) return StartOutcome::handEdits;
        for (const Device& device : devices.list) {
          if (!device.enabled) continue;
          if (device.camera) {
            for (const fs::path& file : device.files) capture.clips.push_back({file, device.label});
          } else {
            capture.recorderSets.push_back({device.label, device.files});
          }
        }
        capture.cacheFolder = utf8(settings.cacheDir());
        capture.threads = settings.workerThreads();
        s.replaced = State::Replaced{std::move(s.runs),      std::move(s.imported),       std::move(s.warnings),
                                     std::move(s.undoStore), std::move(s.candidateCache), std::move(s.keptPlaces),
                                     s.currentRecorder};
        s.runs.clear();
        s.imported.reset();
        s.rows.clear();
        s.warnings.clear();
        s.clearReview();
        s.currentRecorder = 0;
        s.token = std::make_shared<CancellationToken>();
        s.busy = true;
        s.progress = 0;
        s.progressText = tr("m_preparing");
        s.startTime = std::chrono::time_point_cast<std::chrono::microseconds>(Clock::now());
        s.remainingSec = -1.0;
        s.lastLoggedDecile = 0;
        capture.token = s.token;
        break;
      }
      // The previous worker installed its results already; it may still be saving them. Another
      // start may come in while it is joined: the next round looks again.
      previous = std::move(s.worker);
    }
    previous.join();
  }
  if (!capture.token) {
    emitEvent(Event::finished, false, tr("m_need_sources"), -1);
    return StartOutcome::needSources;
  }
  emitEvent(Event::stateChanged, true, {}, -1);
  emitEvent(Event::progress, true, {}, -1);
  logInfo("session", "start: {} recorder(s), {} clip(s)", capture.recorderSets.size(), capture.clips.size());

  try {
    auto shared = std::make_shared<RunCapture>(std::move(capture));
    std::thread worker = services.startThread([this, shared] { runWorker(std::move(*shared)); });
    Lock lock(mutex);
    data->worker = std::move(worker);
  } catch (...) {
    // No worker will ever finish this run: end it here, then tell the caller.
    {
      Lock lock(mutex);
      data->busy = false;
      data->progressText.clear();
      restoreReplaced();
      rebuildRows();
    }
    emitEvent(Event::stateChanged, true, {}, -1);
    emitEvent(Event::progress, true, {}, -1);
    throw;
  }
  return StartOutcome::started;
}

void AppCore::runWorker(RunCapture capture) {
  {
    Lock lock(mutex);
    data->workerThread = std::this_thread::get_id();
  }
  std::vector<Run> runs;
  std::string label;
  try {
    sync::SyncOptions options;
    options.cacheDir = pathFromUtf8(capture.cacheFolder);
    const CancellationToken* token = capture.token.get();
    if (capture.recorderSets.empty()) {
      label = tr("cameras");
      session::CameraOnlyInput input{capture.clips, options, capture.threads};
      session::CameraOnlyStats stats;
      const auto progress = [this](const session::Progress& report) {
        std::string text;
        if (report.phase == "scan")
          text = arg(tr("m_scan"), {std::to_string(report.done), std::to_string(report.total)});
        else if (report.phase == "pairs")
          text = arg(tr("m_pairs"), {std::to_string(report.done), std::to_string(report.total)});
        else if (report.phase == "prepare")
          text = arg(tr("m_prepare_clips"), {std::to_string(report.done), std::to_string(report.total)});
        else
          text = tr("m_done");
        setProgress(report.fraction, text);
      };
      session::SessionResult result = services.runCamerasOnly(input, token, progress, &stats);
      session::resolveDoubts(result);
      logInfo("session", "cameras only: {} pairs compared, {} matches, {} disagreeing, {} sound groups, timecode {}",
              stats.pairsCompared, stats.matches, stats.disagreeing, stats.soundGroups,
              stats.timecodeUsed ? "yes" : "no");
      runs.push_back({label, std::move(result)});
    } else {
      const size_t n = capture.recorderSets.size();
      for (size_t i = 0; i < n; ++i) {
        const RecorderSet& set = capture.recorderSets[i];
        label = set.label;
        session::SessionInput input{set.files, capture.clips, options, capture.threads, true};
        const auto progress = [this, i, n, &set](const session::Progress& report) {
          std::string text;
          if (report.phase == "done")
            text = arg(tr("m_ref_done"), {set.label});
          else if (report.phase == "scan")
            text = arg(tr("m_scan"), {std::to_string(report.done), std::to_string(report.total)});
          else if (report.phase == "reference")
            text = arg(tr("m_ref_file"), {set.label, report.file});
          else
            text = clipsText(set, report);
          setProgress((static_cast<double>(i) + report.fraction) / static_cast<double>(n), text);
        };
        runs.push_back({set.label, services.runSession(input, token, progress)});
        if (runs.back().result.cancelled) break;
      }
    }
  } catch (const std::exception& e) {
    runs.push_back({label, failedRun(e.what())});
  } catch (...) {
    runs.push_back({label, failedRun("unknown error")});
  }
  try {
    finishRun(std::move(runs));
  } catch (...) {
    // finishRun reports its own failures; this only keeps the process alive on a last bad_alloc.
    Lock lock(mutex);
    data->busy = false;
  }
  Lock lock(mutex);
  data->workerThread = {};
}

void AppCore::setProgress(double fraction, const std::string& text) {
  {
    Lock lock(mutex);
    State& s = *data;
    if (!s.busy) return;
    if (!std::isnan(fraction)) s.progress = std::clamp(std::max(s.progress, fraction), 0.0, 1.0);
    // Once cancelled, the run's last reports must not hide that it is stopping.
    if (!isCancelled(s.token.get())) s.progressText = text;
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(Clock::now());
    const double elapsed = static_cast<double>((now - s.startTime).count()) / 1e6;
    if (s.progress >= 0.02 && elapsed >= 5.0) {
      const double estimate = (1.0 - s.progress) * elapsed / s.progress;
      s.remainingSec = s.remainingSec < 0 ? estimate : 0.7 * s.remainingSec + 0.3 * estimate;
    }
    const int32_t tenth = static_cast<int32_t>(s.progress * 10);
    if (tenth > s.lastLoggedDecile) {
      s.lastLoggedDecile = tenth;
      logInfo("session", "progress {} %, elapsed {:.0f} s{}", tenth * 10, elapsed,
              s.remainingSec >= 0 ? fmt::format(", estimated remaining {:.0f} s", s.remainingSec) : std::string());
    }
  }
  emitEvent(Event::progress, true, {}, -1);
}

std::string AppCore::timeText() const {
  Lock lock(mutex);
  const State& s = *data;
  if (!s.busy) return {};
  const std::string started = localClock(s.startTime);
  if (s.remainingSec < 0) return arg(tr("m_start_eta"), {started});
  const auto end = Clock::now() + std::chrono::seconds(static_cast<long long>(s.remainingSec));
  return arg(tr("m_start_end"), {started, localClock(end), remainingText(s.remainingSec)});
}

void AppCore::restoreReplaced() {
  State& s = *data;
  if (!s.replaced) return;
  State::Replaced& earlier = *s.replaced;
  s.runs = std::move(earlier.runs);
  s.imported = std::move(earlier.imported);
  s.warnings = std::move(earlier.warnings);
  s.undoStore = std::move(earlier.undoStore);
  s.candidateCache = std::move(earlier.candidateCache);
  s.keptPlaces = std::move(earlier.keptPlaces);
  s.currentRecorder = earlier.currentRecorder;
  s.replaced.reset();
}

void AppCore::cancel() {
  {
    Lock lock(mutex);
    if (!data->busy || !data->token) return;
    data->token->cancelled = true;
    data->progressText = tr("m_cancelling");
  }
  emitEvent(Event::progress, true, {}, -1);
}

void AppCore::finishRun(std::vector<Run> runs) {
  bool ok = false;
  std::string outcome;
  // What the end of the run saves is taken in the critical section that ends it, so a session
  // opened, started or reset right after cannot slip into these files.
  std::optional<SessionFileData> saved;
  SaveStamp stamp;
  fs::path autoSavePath, namedPath;
  bool renamedDuringRun = false;
  try {
    RunEnd end = endOfRuns(std::move(runs), services.describeMedia);
    Lock lock(mutex);
    State& s = *data;
    s.busy = false;
    try {
      if (s.warnings.empty()) {
        s.warnings = std::move(end.warnings);
      } else {
        std::unordered_set<std::string> listed(s.warnings.begin(), s.warnings.end());
        for (std::string& line : end.warnings)
          if (!listed.contains(line)) s.warnings.push_back(std::move(line));
      }
      s.runs = std::move(end.kept);
      s.currentRecorder = 0;
      // A run that gave nothing of its own, cancelled or failed, costs the user nothing.
      const bool ownResults = !s.runs.empty();
      if (!ownResults) restoreReplaced();
      s.replaced.reset();
      if (end.frameRate) s.frameRate = *end.frameRate;
      // The run read the devices' names when it started.
      for (const auto& [device, oldLabel] : s.renamedDuringRun) relabelResults(s.runs, device, oldLabel);
      renamedDuringRun = !s.renamedDuringRun.empty();
      s.renamedDuringRun.clear();
      rebuildRows();

      // The rows' own counts, so the outcome and the filter chips never disagree.
      const RowCounts counts = ownResults ? countRows(s.rows) : RowCounts{};
      if (end.cancelled)
        outcome = tr("m_cancelled");
      else if (!end.error.empty() && !ownResults)
        outcome = end.error;
      else if (end.byClock > 0)
        outcome = arg(tr("m_finished_clock"),
                      {std::to_string(counts.placed), std::to_string(counts.total), std::to_string(end.byClock)});
      else
        outcome = arg(tr("m_finished"), {std::to_string(counts.placed), std::to_string(counts.total)});
      ok = !end.cancelled && ownResults && hasResult();
      if (ok) {
        saved = sessionData();
        stamp = stampSession();
        if (keepsAutoSave()) autoSavePath = settings.autoSavePath();
        namedPath = s.sessionPath;
      }
    } catch (const std::exception& e) {
      outcome = std::string("the run could not be finished: ") + e.what();
      ok = false;
    }
  } catch (const std::exception& e) {
    // Nothing was installed; the run still ends.
    Lock lock(mutex);
    data->busy = false;
    outcome = std::string("the run could not be finished: ") + e.what();
    ok = false;
  }
  logInfo("session", "{}", outcome);
  emitEvent(Event::stateChanged, true, {}, -1);
  std::vector<StoreOutcome> stores;
  if (saved) {
    try {
      std::lock_guard save(saveMutex);
      if (!autoSavePath.empty()) stores.push_back(storeSession(autoSavePath, *saved, stamp, false));
      // The named session gets the new results, but stays the file it was when the run ended.
      if (!namedPath.empty()) stores.push_back(storeSession(namedPath, *saved, stamp, false));
    } catch (const std::exception& e) {
      logWarn("session", "the session could not be saved after the run: {}", e.what());
    }
  } else if (renamedDuringRun) {
    // The run left the results it found, but the names given meanwhile are the user's own work.
    keepAutoSave();
  }
  // Told once saveMutex is released: a listener may answer with a save of its own.
  for (const StoreOutcome& store : stores) reportStore(store, false);
  emitEvent(Event::finished, ok, outcome, -1);
}

}  // namespace qvl::appcore
