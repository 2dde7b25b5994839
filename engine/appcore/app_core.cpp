/*
 * Keeps the engine's devices, settings, run results and hand corrections behind one recursive
 * lock, and answers a front end's questions about them. A change takes the lock, alters the state,
 * rebuilds the shown rows where they depend on it, and raises its events once its own lock scope
 * has ended. The rows are derived data: they come from an imported result or from the current
 * recorder's run, combined with three maps keyed by run and clip, which hold what the run found
 * before a correction, the places frozen for a clip and the places kept from an earlier review.
 * State's own methods take no lock and count on the caller to hold it.
 */
#include "appcore/app_core.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "appcore/position_text.h"
#include "appcore/text_table.h"
#include "foundation/logger.h"
#include "foundation/utf8_path.h"
#include "session/review_candidates.h"

namespace qvl::appcore {

namespace fs = std::filesystem;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The distance counts in both directions and must stay below the tolerance; a place exactly that
// far away is a different one.
bool listed(const std::vector<double>& places, double place) {
  return std::any_of(places.begin(), places.end(), [&](double p) { return std::fabs(p - place) < kSamePlaceSeconds; });
}

// The clip as its run found it, before it was corrected by hand.
session::ClipRun asFound(session::ClipRun clip, const AppCore::UndoEntry& automatic) {
  // Only the placement and the single result go back. Everything else, such as a label changed by
  // a rename since the run, keeps its present value.
  clip.placement = automatic.placement;
  clip.single = automatic.single;
  return clip;
}

}  // namespace

AppCore::AppCore(fs::path dataDir, fs::path docsDir) : AppCore(std::move(dataDir), std::move(docsDir), RunServices{}) {}

// dataFolderLock takes its path from settings, and members are built in the order the class
// declares them, so settings must be declared before it.
AppCore::AppCore(fs::path dataDir, fs::path docsDir, RunServices runServices)
    : settings(std::move(dataDir), std::move(docsDir)),
      data(std::make_unique<State>()),
      services(std::move(runServices)),
      dataFolderLock(settings.lockFile()) {
  // No other engine of ours writes in the folder now but those that hold no lock, and their
  // process runs: what a writer left that no longer runs is nobody's.
  if (dataFolderLock.state() == FolderLock::State::held) {
    if (const size_t removed = settings.removeStaleTemporaries())
      logInfo("session", "removed {} temporary files left by writers that ended", removed);
  } else if (dataFolderLock.state() == FolderLock::State::elsewhere) {
    logWarn("session", "the data folder {} is in use by another program; the autosave is left to it",
            u8str(settings.dataDir));
  } else {
    logWarn("session",
            "the data folder {} cannot be locked (no folder, no permission, or its lock file is "
            "not a plain file); no autosave is kept",
            u8str(settings.dataDir));
  }
  // The session starts from the stored defaults but then has values of its own: setSettings does
  // not carry a later default over to them.
  data->frameRate = settings.values.defaultFps;
  data->parkUnsynced = settings.values.parkUnsynced;
  // Outside heldMessages a device message goes to the listener at once, on the thread that caused
  // it. Code that holds the lock while changing devices needs heldMessages to put that off.
  devices.onMessage = [this](const std::string& text) { emitEvent(Event::message, true, text, -1); };
}

// The order matters: cancel the run, join its worker, then stop the autosave writer. A thread
// cannot join itself, so the engine must not be destroyed on its own worker.
AppCore::~AppCore() {
  std::shared_ptr<CancellationToken> token;
  std::thread worker;
  {
    Lock lock(mutex);
    token = data->token;
    // Moved out under the lock so that the join below can run without it. The token is copied as a
    // shared pointer, so it stays valid even if the ending run lets go of its own.
    worker = std::move(data->worker);
  }
  // Set before the join, which would otherwise wait for the run to reach its natural end.
  if (token) token->cancelled = true;
  // Not under the lock: the worker ends through finishRun, which takes it.
  if (worker.joinable()) worker.join();
  // Then the last edit's autosave, which the worker's end may have handed on too, reaches the disk.
  autoSaves.stop();
}

// A delivery that has already taken its copy in emitEvent can still call the previous listener
// after this returns.
void AppCore::setListener(Listener next) {
  Lock lock(mutex);
  listener = std::move(next);
}

// Calls a copy of the listener after releasing the lock taken here, so the listener may replace
// itself or query the engine. The mutex is recursive: a caller that still holds it keeps it held
// throughout the listener's call and blocks other threads, so callers release it first.
void AppCore::emitEvent(Event event, bool ok, const std::string& text, int index) const {
  Listener copy;
  {
    Lock lock(mutex);
    copy = listener;
  }
  if (copy) copy(event, ok, text, index);
}

// The rows contain texts formatted with the settings, positions among them, so they go stale when
// a setting changes.
void AppCore::settingsChanged() {
  {
    Lock lock(mutex);
    rebuildRows();
  }
  emitEvent(Event::stateChanged, true, {}, -1);
}

void AppCore::reportSettingsNotSaved() const {
  emitEvent(Event::message, false, arg(tr("m_write_failed"), {utf8(settings.file())}), -1);
}

// Runs the change under the lock and reports a failure only after releasing it, because the report
// calls the listener. The change returns false when the settings could not be saved.
void AppCore::storeSettings(const std::function<bool(Settings&)>& change) {
  bool saved = false;
  {
    Lock lock(mutex);
    saved = change(settings);
  }
  if (!saved) reportSettingsNotSaved();
}

// The rows are rebuilt and the state event is raised even when saving failed; the failure message
// then comes first.
void AppCore::setSettings(const SettingsValues& values) {
  storeSettings([&values](Settings& stored) { return stored.setValues(values); });
  settingsChanged();
}

void AppCore::resetSettings() {
  storeSettings([](Settings& stored) { return stored.resetAll(); });
  settingsChanged();
}

void AppCore::rememberFile(const std::string& kind, const fs::path& file) {
  storeSettings([&](Settings& stored) { return stored.rememberFile(kind, file); });
}

void AppCore::rememberFolder(const std::string& kind, const fs::path& folder) {
  storeSettings([&](Settings& stored) { return stored.rememberFolder(kind, folder); });
}

// Needs the lock held by the caller and raises no event. An imported result takes precedence over
// runs, and with neither the rows end up empty.
void AppCore::rebuildRows() {
  State& s = *data;
  if (s.imported) {
    s.rows = importedRows(*s.imported);
    return;
  }
  s.rows.clear();
  if (s.runs.empty()) return;
  // currentRecorder is not checked here, so code that replaces the runs must leave it at a valid
  // index.
  const session::SessionResult& result = s.runs[static_cast<size_t>(s.currentRecorder)].result;
  s.rows.reserve(result.clips.size());
  // Worked out once for the whole result and shared by its rows.
  const NoteFiles files = noteFiles(result);
  for (size_t i = 0; i < result.clips.size(); ++i) s.rows.push_back(s.rowAt(result, i, settings, files));
}

// Makes the plain row first, then replaces its candidates with the places from placesOf, so that
// candidate k in the row is place k in that list. A clip neither corrected nor offering candidates
// keeps the plain row.
ResultRow AppCore::State::rowAt(const session::SessionResult& result, size_t index, const Settings& settings,
                                const NoteFiles& files) const {
  ResultRow row = makeRow(result, index, settings, files);
  const session::ClipRun& clip = result.clips[index];
  const auto stored = undoStore.find(ClipKey{currentRecorder, index});
  // Edited means that an undo entry exists. handEdits asks the placement itself instead, so the
  // two answer different questions.
  row.edited = stored != undoStore.end();
  // A corrected row offers what its run offered, whatever its own decision says now.
  if (!row.edited && row.candidates.empty()) return row;

  const std::vector<double> places = placesOf(result, index);
  row.candidates.clear();
  for (double place : places) row.candidates.push_back(positionText(place, settings));
  // Measured against what the run found, so a corrected row still points at the automatic place.
  const sync::ClipPlacement& automatic = row.edited ? stored->second.placement : clip.placement;
  if (automatic.devicePosition) {
    // Finds the automatic place among the offered ones, with half a second of tolerance. With
    // places 12.0 and 40.2 and an automatic place at 40.0, the first differs by 28 and the second
    // by 0.2, so autoIndex becomes 1. The first match wins; without one, autoIndex stays as
    // makeRow set it.
    for (size_t k = 0; k < places.size(); ++k) {
      if (std::fabs(places[k] - *automatic.devicePosition) < 0.5) {
        row.autoIndex = static_cast<int32_t>(k);
        break;
      }
    }
  }
  return row;
}

std::vector<double> AppCore::State::placesOf(const session::SessionResult& result, size_t clip) const {
  return placesOf(currentRecorder, result, clip);
}

// The places the run itself offers for a clip, without the user's own. The clip passed in must be
// in its found state, because the candidates are derived from its placement.
std::vector<double> AppCore::State::runPlaces(const ClipKey& key, const session::SessionResult& result,
                                              const session::ClipRun& found) const {
  // A kept list wins even when it is empty: it records that the clip offered nothing, and
  // computing again could offer places it never showed.
  if (const auto kept = keptPlaces.find(key); kept != keptPlaces.end()) return kept->second;
  std::vector<double> places;
  if (!offersCandidates(result, found)) return places;
  for (const session::Candidate& candidate : session::candidatePositions(result, found))
    places.push_back(candidate.position);
  return places;
}

// The places a row shows, from the first source that applies: the list frozen for the clip, else
// the run's places, worked out for a corrected clip from its found state.
std::vector<double> AppCore::State::placesOf(int32_t run, const session::SessionResult& result, size_t index) const {
  const session::ClipRun& clip = result.clips[index];
  const ClipKey key{run, index};
  const auto stored = undoStore.find(key);
  std::vector<double> places;
  if (const auto frozen = candidateCache.find(key); frozen != candidateCache.end()) {
    places = frozen->second;
  } else if (stored == undoStore.end()) {
    places = runPlaces(key, result, clip);
  } else {
    // Listed from the placement the run found: from the moved one, a place typed near the
    // program's would stand in for it and push out the candidates behind it, and a row that
    // offered no places would offer places it never showed.
    places = runPlaces(key, result, asFound(clip, stored->second));
  }
  // The user's own place joins the places the row offers, so the row always shows where the
  // clip sits; a row that offered none stays a plain row.
  const std::optional<double> own = clip.placement.devicePosition;
  // Appended at the end, not sorted in, so the indexes of the other places do not move. Places 10
  // and 25 with a hand-set 18 give 10, 25, 18; a hand-set 25 adds nothing.
  if (stored != undoStore.end() && own && !places.empty() && !listed(places, *own)) places.push_back(*own);
  return places;
}

// Takes back the correction of one clip of the current recorder. Returns false and changes nothing
// when there is none. The rows are not rebuilt here, so the caller has to do that.
bool AppCore::State::restoreFound(size_t index) {
  session::SessionResult& result = runs[static_cast<size_t>(currentRecorder)].result;
  session::ClipRun& clip = result.clips[index];
  const ClipKey key{currentRecorder, index};
  const auto stored = undoStore.find(key);
  if (stored == undoStore.end()) return false;
  // Restored before the erase, which destroys the entry the values come from.
  clip = asFound(std::move(clip), stored->second);
  undoStore.erase(stored);
  if (const auto frozen = candidateCache.find(key); frozen != candidateCache.end()) {
    const std::vector<double> offered = runPlaces(key, result, clip);
    // Drops from the frozen list what the run does not offer, such as a place the user typed. A
    // frozen 10, 25, 18 with 10 and 25 offered becomes 10, 25.
    std::erase_if(frozen->second, [&](double place) { return !listed(offered, place); });
  }
  return true;
}

// Collects the review state of one run, one entry per clip in the clips' order, in the form
// adoptReviews takes back. The run number must be valid; it is not checked.
std::vector<ClipReview> AppCore::State::reviewsOf(int32_t run) const {
  const session::SessionResult& result = runs[static_cast<size_t>(run)].result;
  std::vector<ClipReview> reviews(result.clips.size());
  for (size_t i = 0; i < result.clips.size(); ++i) {
    const session::ClipRun& clip = result.clips[i];
    const ClipKey key{run, i};
    ClipReview& review = reviews[i];
    const auto stored = undoStore.find(key);
    // An uncorrected clip leaves the automatic placement unset, and adoptReviews then creates no
    // undo entry for it.
    if (stored != undoStore.end()) {
      review.automatic = stored->second.placement;
      review.automaticSingle = stored->second.single;
    }
    // Filled for corrected and uncorrected clips alike, so that adopting the review later brings
    // back the same list without deriving it again.
    review.places = runPlaces(key, result, stored != undoStore.end() ? asFound(clip, stored->second) : clip);
    if (const auto frozen = candidateCache.find(key); frozen != candidateCache.end())
      review.placesAtChoice = frozen->second;
  }
  return reviews;
}

// The reverse of reviewsOf: spreads each review over the three maps under the given run's number.
// The clips' placements and the rows are left as they are.
void AppCore::State::adoptReviews(int32_t run, const std::vector<ClipReview>& reviews) {
  const session::SessionResult& result = runs[static_cast<size_t>(run)].result;
  // Matched by position and stopped at the shorter list: with 5 clips and 3 reviews the last two
  // clips get no entries.
  for (size_t i = 0; i < result.clips.size() && i < reviews.size(); ++i) {
    const ClipKey key{run, i};
    const ClipReview& review = reviews[i];
    // A missing list leaves the map alone, while a present but empty one is stored and makes
    // runPlaces offer nothing.
    if (review.places) keptPlaces.insert_or_assign(key, *review.places);
    if (review.placesAtChoice) candidateCache.insert_or_assign(key, *review.placesAtChoice);
    if (review.automatic) undoStore.insert_or_assign(key, UndoEntry{*review.automatic, review.automaticSingle});
  }
}

// Counts over the runs of all recorders, not only the one shown.
int AppCore::State::handEdits() const {
  int count = 0;
  for (const Run& run : runs)
    for (const session::ClipRun& clip : run.result.clips) count += placedByHand(clip.placement);
  return count;
}

// The keys are only a run number and a clip index, so entries that outlived their runs would
// attach themselves to unrelated clips of the next result. The three maps are therefore emptied
// together.
void AppCore::State::clearReview() {
  undoStore.clear();
  candidateCache.clear();
  keptPlaces.clear();
}

// Runs a device change under the lock while collecting its messages instead of sending them, and
// returns them for the caller to raise once the lock is free.
std::vector<std::string> AppCore::heldMessages(const std::function<void()>& change) {
  std::vector<std::string> messages;
  Lock lock(mutex);
  // The temporary sink refers to the local list, so it must not stay installed after this function
  // ends.
  auto sink = std::exchange(devices.onMessage, [&messages](const std::string& text) { messages.push_back(text); });
  // Puts the real sink back even if the change throws. It is declared after the lock and so
  // destroyed before it, which means the sink is swapped back while the lock is still held.
  struct Restore {
    Devices& devices;
    std::function<void(const std::string&)>& sink;
    ~Restore() { devices.onMessage = std::move(sink); }
  } restore{devices, sink};
  change();
  return messages;
}

void AppCore::addPaths(const std::string& kind, const std::vector<fs::path>& paths) {
  // Planned before the lock is taken, so other threads can use the engine while the paths are
  // worked through; only the installing needs the lock.
  DropPlan plan = Devices::planPaths(kind, paths);
  const std::vector<std::string> messages = heldMessages([&] { devices.install(std::move(plan)); });
  for (const std::string& text : messages) emitEvent(Event::message, true, text, -1);
  emitEvent(Event::devicesChanged, true, {}, -1);
}

void AppCore::removeDevice(size_t index) {
  {
    Lock lock(mutex);
    devices.removeAt(index);
  }
  emitEvent(Event::devicesChanged, true, {}, -1);
}

void AppCore::setDeviceEnabled(size_t index, bool on) {
  {
    Lock lock(mutex);
    devices.setEnabled(index, on);
  }
  emitEvent(Event::devicesChanged, true, {}, -1);
}

// Renames the device and carries the new name into stored results. The result tells whether the
// name was accepted, which is also true when the label came out unchanged.
bool AppCore::renameDevice(size_t index, const std::string& name) {
  bool renamed = false;
  bool changed = false;
  bool rowsChanged = false;
  const std::vector<std::string> messages = heldMessages([&] {
    // Copied before the rename overwrites it: the old label is what finds the results to change.
    // The list is indexed again only after rename returned true, so rename has to refuse an index
    // past the end.
    const std::string oldLabel = index < devices.list.size() ? devices.list[index].label : std::string();
    renamed = devices.rename(index, name);
    if (!renamed || devices.list[index].label == oldLabel) return;
    changed = true;
    State& s = *data;
    ++s.handChanges;
    // The rows and the exports name the device as the device list does.
    const Device& device = devices.list[index];
    // relabelResults reaches only results already stored, so during a run the device and its old
    // label are also noted.
    if (s.busy) s.renamedDuringRun.emplace_back(device, oldLabel);
    rowsChanged = relabelResults(s.runs, device, oldLabel);
    if (rowsChanged) rebuildRows();
  });
  for (const std::string& text : messages) emitEvent(Event::message, true, text, -1);
  emitEvent(Event::devicesChanged, true, {}, -1);
  if (rowsChanged) emitEvent(Event::stateChanged, true, {}, -1);
  // Only a label that really changed leads to an autosave, requested after the lock is released
  // and the events are raised.
  if (changed) keepAutoSave();
  return renamed;
}

// Empties the device list but leaves results and rows alone. Without replaceHandEdits it refuses,
// changes nothing and raises no event as long as any clip is placed by hand.
bool AppCore::clearDevices(bool replaceHandEdits) {
  {
    Lock lock(mutex);
    // Tested under the same lock as the clearing, so no correction can slip in between.
    if (!replaceHandEdits && data->handEdits() > 0) return false;
    devices.list.clear();
  }
  emitEvent(Event::devicesChanged, true, {}, -1);
  return true;
}

int AppCore::handEdits() const {
  Lock lock(mutex);
  return data->handEdits();
}

// Returns a copy, and an empty list for an index past the end.
std::vector<fs::path> AppCore::deviceFiles(size_t index) const {
  Lock lock(mutex);
  return index < devices.list.size() ? devices.list[index].files : std::vector<fs::path>{};
}

// Gives results of the renamed device its new label and tells whether anything changed. The caller
// holds the lock and rebuilds the rows.
bool relabelResults(std::vector<AppCore::Run>& runs, const Device& device, const std::string& oldLabel) {
  const std::set<fs::path> files(device.files.begin(), device.files.end());
  const auto own = [&](const fs::path& file) { return files.count(file) > 0; };
  bool changed = false;
  // Label and file must both match. If two cameras share the label "A", renaming one changes only
  // the clips whose files belong to it.
  const auto take = [&](std::string& label, const fs::path& file) {
    if (label != oldLabel || !own(file)) return;
    label = device.label;
    changed = true;
  };
  for (AppCore::Run& run : runs) {
    session::SessionResult& result = run.result;
    // A camera's name sits on each clip and skipped file, a recorder's on the run as a whole. The
    // run is renamed only if all its reference files belong to the device; the test for no
    // references is needed because all_of is true for an empty list, which would let a
    // cameras-only run match.
    if (device.camera) {
      for (session::ClipRun& clip : result.clips) take(clip.label, clip.path);
      for (session::SessionResult::Skipped& skipped : result.skipped) take(skipped.label, skipped.path);
    } else if (run.label == oldLabel && !result.references.empty() &&
               std::all_of(result.references.begin(), result.references.end(),
                           [&](const session::ReferenceFile& reference) { return own(reference.path); })) {
      run.label = device.label;
      changed = true;
    }
  }
  return changed;
}

AppCore::Snapshot AppCore::snapshot() const {
  Snapshot snap;
  {
    // The queries take this lock again; held around them all, they read one moment.
    Lock lock(mutex);
    snap.state = state();
    snap.busy = busy();
    snap.hasResult = hasResult();
    snap.canStart = canStart();
    snap.progress = progress();
    snap.progressText = progressText();
    snap.timeText = timeText();
    snap.recorders = recorders();
    snap.currentRecorder = currentRecorder();
    snap.counts = counts();
    snap.warnings = warnings();
    snap.sessionName = sessionName();
    snap.frameRate = frameRate();
    snap.parkUnsynced = parkUnsynced();
    snap.camerasOnly = camerasOnly();
    snap.title = title();
    snap.named = named();
    snap.unsavedEdits = unsavedEdits();
    snap.handEdits = data->handEdits();
    snap.dataFolderInUse = dataFolderInUse();
    snap.devices.reserve(devices.list.size());
    for (size_t i = 0; i < devices.list.size(); ++i) {
      const Device& device = devices.list[i];
      snap.devices.push_back({device.label, device.camera, device.files.size(), shownSource(device.source),
                              device.enabled, devices.summary(i)});
    }
    snap.cameraCount = devices.cameraCount();
    snap.recorderCount = devices.recorderCount();
    snap.totalFiles = devices.totalFiles();
  }
  // Asked for after the lock is released, so this one value may belong to a slightly later moment
  // than the rest.
  snap.hasAutoSave = hasAutoSave();
  return snap;
}

// The order decides: a run in progress hides an older result, and an imported result comes before
// stored runs.
std::string AppCore::state() const {
  Lock lock(mutex);
  if (data->busy) return kStateRunning;
  if (data->imported) return kStateImported;
  return data->runs.empty() ? kStateIdle : kStateDone;
}

bool AppCore::busy() const {
  Lock lock(mutex);
  return data->busy;
}

// False during a run even if an earlier result is still stored.
bool AppCore::hasResult() const {
  Lock lock(mutex);
  return !data->busy && (data->imported || !data->runs.empty());
}

// Only enabled devices that have files count.
bool AppCore::canStart() const {
  Lock lock(mutex);
  if (data->busy) return false;
  size_t cameraFiles = 0;
  size_t recorderFiles = 0;
  int cameras = 0;
  for (const Device& device : devices.list) {
    if (!device.enabled || device.files.empty()) continue;
    if (device.camera) {
      cameraFiles += device.files.size();
      ++cameras;
    } else {
      recorderFiles += device.files.size();
    }
  }
  // Without a recorder, two cameras can be matched with each other: two cameras of one file each
  // may start, while one camera with ten files may not, nor may recorders alone.
  return cameraFiles > 0 && (recorderFiles > 0 || cameras >= 2);
}

double AppCore::progress() const {
  Lock lock(mutex);
  return data->progress;
}

std::string AppCore::progressText() const {
  Lock lock(mutex);
  return data->progressText;
}

// In the order of the runs, so a position in this list is the index setCurrentRecorder takes.
std::vector<std::string> AppCore::recorders() const {
  Lock lock(mutex);
  std::vector<std::string> labels;
  for (const Run& run : data->runs) labels.push_back(run.label);
  return labels;
}

// True only for exactly one run that has no reference files; with no run at all it is false.
bool AppCore::camerasOnly() const {
  Lock lock(mutex);
  return data->runs.size() == 1 && data->runs.front().result.references.empty();
}

int AppCore::currentRecorder() const {
  Lock lock(mutex);
  return data->currentRecorder;
}

void AppCore::setCurrentRecorder(int index) {
  {
    Lock lock(mutex);
    // An index out of range or already current is ignored without an event, so the front end does
    // not read everything again for nothing.
    if (index < 0 || static_cast<size_t>(index) >= data->runs.size() || index == data->currentRecorder) return;
    data->currentRecorder = index;
    rebuildRows();
  }
  emitEvent(Event::stateChanged, true, {}, -1);
}

std::vector<ResultRow> AppCore::rows() const {
  Lock lock(mutex);
  return data->rows;
}

// Counts the rows now shown, so the numbers change with the current recorder.
RowCounts AppCore::counts() const {
  Lock lock(mutex);
  return countRows(data->rows);
}

std::vector<std::string> AppCore::warnings() const {
  Lock lock(mutex);
  return data->warnings;
}

double AppCore::frameRate() const {
  Lock lock(mutex);
  return data->frameRate;
}

void AppCore::setFrameRate(double fps) {
  Lock lock(mutex);
  // A value outside the range, such as 0.5 or 300, is dropped silently and the previous rate
  // stays.
  if (fps >= 1.0 && fps <= 240.0) data->frameRate = fps;  // NaN fails both
}

bool AppCore::parkUnsynced() const {
  Lock lock(mutex);
  return data->parkUnsynced;
}

void AppCore::setParkUnsynced(bool on) {
  Lock lock(mutex);
  data->parkUnsynced = on;
}

std::string AppCore::sessionName() const {
  Lock lock(mutex);
  if (!data->title.empty()) return data->title;
  if (data->imported) return data->imported->name;
  if (data->runs.empty()) return {};
  const std::vector<session::ClipRun>& clips = data->runs.front().result.clips;
  if (clips.empty()) return "Quorvel";
  return utf8(clips.front().path.parent_path().filename());
}

}  // namespace qvl::appcore
