#pragma once

// The one object behind the engine's command interface: settings, devices, the results of the
// runs or an imported timeline, the rows the user reviews, the session's identity, the worker
// thread of a run, and one listener that hears every outcome as a numbered event.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "appcore/autosave_writer.h"
#include "appcore/devices.h"
#include "appcore/result_rows.h"
#include "appcore/session_file.h"
#include "appcore/settings.h"
#include "exporter/export_session.h"
#include "exporter/imported_timeline.h"
#include "exporter/media_cache.h"
#include "exporter/media_description.h"
#include "foundation/cancellation_token.h"
#include "foundation/folder_lock.h"
#include "session/audition_preview.h"
#include "session/cameras_only_run.h"
#include "session/clip_placement.h"
#include "session/recorder_run.h"
#include "session/session_input.h"
#include "session/session_result.h"

namespace qvl::test {
struct CoreLock;
}

namespace qvl::appcore {

struct RunCapture;

enum class Event : int {
  stateChanged = 0,    // state, results or rows changed
  progress = 1,        // progress fraction or text changed
  devicesChanged = 2,  // the device list changed
  sessionChanged = 3,  // session title or path changed
  message = 4,         // one line for the log
  finished = 5,        // a run, refused start, import or session open ended
  exported = 6,        // an export ended
  sessionSaved = 7,    // a session file was written, or its write failed
  rowChanged = 8,      // one row changed; the index is the row
};

// The run states state() reports, as the front end reads them.
inline constexpr char kStateIdle[] = "idle";
inline constexpr char kStateRunning[] = "running";
inline constexpr char kStateDone[] = "done";          // results of a run
inline constexpr char kStateImported[] = "imported";  // an editor's timeline as the result

// What the worker and the review call outside the core: the real runs, probe, audition and
// thread start unless a test puts fakes in their place.
struct RunServices {
  std::function<session::SessionResult(const session::SessionInput&, const CancellationToken*,
                                       const session::ProgressCallback&)>
      runSession = session::runSession;
  std::function<session::SessionResult(const session::CameraOnlyInput&, const CancellationToken*,
                                       const session::ProgressCallback&, session::CameraOnlyStats*)>
      runCamerasOnly = session::runCamerasOnly;
  session::MediaDescriber describeMedia = exporter::describeMedia;
  std::function<session::PreviewResult(const session::SessionResult&, const session::ClipRun&, double,
                                       const std::filesystem::path&, double)>
      renderPreview = session::renderPreview;
  // Starts the worker thread of a run; throws std::system_error when no thread can be made.
  std::function<std::thread(std::function<void()>)> startThread = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
};

// What a save did: written, no file to write to, refused while a run is busy, or a failed write.
enum class SaveOutcome { saved, untitled, busy, failed };

// What an export or a report did: written, refused while a run is busy (nothing changed, nothing
// raised), or failed (told by an event).
enum class WriteOutcome { written, busy, failed };

// What "start" did: started a run, or why not.
enum class StartOutcome { started, busy, needSources, handEdits };

class AppCore {
 public:
  using Listener = std::function<void(Event, bool, const std::string&, int)>;
  // (run index, clip index in that run) of a corrected clip: two clips of a run may share a path.
  using ClipKey = std::pair<int32_t, size_t>;

  // One finished run: the recorder's label (or the "cameras" text) and its result.
  struct Run {
    std::string label;
    session::SessionResult result;
  };

  // A clip as the run left it, kept at its first correction so an undo returns to it.
  struct UndoEntry {
    sync::ClipPlacement placement;
    bool single = false;
  };

  struct State {
    std::vector<Run> runs;
    std::optional<session::ImportedTimeline> imported;
    std::string importedXml;  // UTF-8 path text of that timeline's file
    std::vector<ResultRow> rows;
    std::vector<std::string> warnings;
    std::shared_ptr<CancellationToken> token;  // shared with the worker of the current or last run
    std::thread worker;                        // under the lock; joined without it
    std::thread::id workerThread;              // the worker's while its body runs
    bool busy = false;
    int32_t currentRecorder = 0;  // a valid index into runs whenever there are runs
    double frameRate = 25.0;
    bool parkUnsynced = true;
    double progress = 0;
    std::string progressText;
    std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> startTime{};
    double remainingSec = -1.0;  // negative: no estimate yet
    int32_t lastLoggedDecile = 0;
    std::string title;
    std::filesystem::path sessionPath;                      // empty: unnamed session
    std::map<ClipKey, UndoEntry> undoStore;                 // clips before their first correction
    std::map<ClipKey, std::vector<double>> candidateCache;  // places frozen at the first choice
    // The run's own places of clips whose pair results are gone: those of a reopened session.
    std::map<ClipKey, std::vector<double>> keptPlaces;
    uint64_t handChanges = 0;       // review edits and device renames made so far
    uint64_t handChangesSaved = 0;  // of them, those the session's own file holds
    uint64_t gathered = 0;          // session contents gathered for a write so far
    // Devices renamed while a run is busy: its results still carry the old names.
    std::vector<std::pair<Device, std::string>> renamedDuringRun;  // (device as renamed, old label)

    // The results a run replaced when it started, given back when it ends without any of its own
    // (cancelled before a recorder finished, every recorder failed, or never started), so a run
    // that gives nothing costs the user nothing.
    struct Replaced {
      std::vector<Run> runs;
      std::optional<session::ImportedTimeline> imported;
      std::vector<std::string> warnings;
      std::map<ClipKey, UndoEntry> undoStore;
      std::map<ClipKey, std::vector<double>> candidateCache;
      std::map<ClipKey, std::vector<double>> keptPlaces;
      int32_t currentRecorder = 0;
    };
    std::optional<Replaced> replaced;  // only while a run is busy

    // makeRow completed with the review state. The caller holds the core's lock.
    ResultRow rowAt(const session::SessionResult& result, size_t index, const Settings& settings,
                    const NoteFiles& files) const;
    // Candidate places of a clip of the current run, seconds on the recorder's timeline: the
    // places the run offered (or those fixed at the first choice by ear), and once the clip was
    // corrected by hand its own place among them. None for a clip whose run offered none.
    std::vector<double> placesOf(const session::SessionResult& result, size_t clip) const;
    std::vector<double> placesOf(int32_t run, const session::SessionResult& result, size_t clip) const;
    // Puts clip `index` of the current run back as its run found it and forgets its undo entry;
    // false when it holds none. Places fixed at a choice keep only those the run offered, so no
    // place of the user's stays listed. The caller rebuilds the row.
    bool restoreFound(size_t index);
    // What a session file keeps of the review of each clip of runs[run], and takes back on opening.
    std::vector<ClipReview> reviewsOf(int32_t run) const;
    void adoptReviews(int32_t run, const std::vector<ClipReview>& reviews);
    // Clips of all runs placed or confirmed by hand.
    int handEdits() const;
    void clearReview();

   private:
    // The places the run itself offers for the clip as it found it.
    std::vector<double> runPlaces(const ClipKey& key, const session::SessionResult& result,
                                  const session::ClipRun& found) const;
  };

  // When a session's content was gathered for a write, so that an older content never replaces
  // a newer one and a save tells which hand changes the file now holds.
  struct SaveStamp {
    uint64_t order = 0;        // State::gathered at the gathering
    uint64_t handChanges = 0;  // State::handChanges at the gathering
  };

  // Everything the front end shows of the core and its devices, copied at one moment.
  struct Snapshot {
    // One device as the front end lists it; its files stay behind.
    struct DeviceLine {
      std::string label;
      bool camera = false;
      size_t fileCount = 0;
      std::string source;  // in the current language
      bool enabled = false;
      std::string summary;
    };
    std::string state;
    bool busy = false;
    bool hasResult = false;
    bool canStart = false;
    double progress = 0;
    std::string progressText;
    std::string timeText;
    std::vector<std::string> recorders;
    int currentRecorder = 0;
    RowCounts counts;
    std::vector<std::string> warnings;
    std::string sessionName;
    double frameRate = 0;
    bool parkUnsynced = false;
    bool camerasOnly = false;
    std::string title;
    bool named = false;
    bool hasAutoSave = false;
    bool unsavedEdits = false;
    int handEdits = 0;  // clips of the results placed or confirmed by hand

    bool dataFolderInUse = false;
    std::vector<DeviceLine> devices;
    int cameraCount = 0;
    int recorderCount = 0;
    int totalFiles = 0;
  };

  // One entry of the named-sessions folder.
  struct SavedSession {
    std::string title;
    std::filesystem::path path;
    int64_t modified = 0;  // seconds since 1970-01-01 UTC
    int32_t devices = 0;
    int32_t clips = 0;
  };

  // Builds the settings (creating the data folder) and an idle state; raises nothing.
  AppCore(std::filesystem::path dataDir, std::filesystem::path docsDir);
  AppCore(std::filesystem::path dataDir, std::filesystem::path docsDir, RunServices services);
  // Cancels a running run and waits for its worker, which still raises its last events.
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  Settings settings;
  Devices devices;
  Listener listener;

 private:
  // Threading: every operation takes this one lock for its reads and changes of the state, the
  // device list, the settings and the listener, and raises its events only after releasing it
  // and saveMutex; the listener runs on the raising thread (command, worker or autosave writer)
  // and must not block. Lock order: a run's progress mutex → mutex → the logger's mutex;
  // saveMutex → mutex → the logger's mutex; the autosave writer's own lock is a leaf. The worker
  // and the writer are never joined, and a run never called, while this lock is held. Only the
  // core's own operations take it (and tests, to seed the state behind them).
  mutable std::recursive_mutex mutex;
  friend struct ::qvl::test::CoreLock;

 public:
  std::unique_ptr<State> data;

  void setListener(Listener next);
  void emitEvent(Event event, bool ok, const std::string& text, int index) const;
  void settingsChanged();
  // Tells the user of a settings change that could not be written (event 4). Raised without the
  // lock held.
  void reportSettingsNotSaved() const;

  // Settings changed by the front end; the end of a run reads them on the worker. Each reports a
  // write that failed (event 4), then follows the change as settingsChanged does.
  void setSettings(const SettingsValues& values);
  void resetSettings();
  // The folder of a chosen file or folder kept for the panel `kind`; a failed write is reported
  // (event 4).
  void rememberFile(const std::string& kind, const std::filesystem::path& file);
  void rememberFolder(const std::string& kind, const std::filesystem::path& folder);
  // The rows of the imported timeline, else of the current run. The caller holds the lock.
  void rebuildRows();

  // Devices. Folders are walked and files probed before the lock is taken.
  void addPaths(const std::string& kind, const std::vector<std::filesystem::path>& paths);
  void removeDevice(size_t index);
  void setDeviceEnabled(size_t index, bool on);
  bool renameDevice(size_t index, const std::string& name);
  // With hand edits in the results, only when `replaceHandEdits`: the shell asks the user first.
  // True when the list was cleared.
  bool clearDevices(bool replaceHandEdits = false);
  void importXmlAsDevices(const std::filesystem::path& xml);
  // The files of one device; none for an index out of range.
  std::vector<std::filesystem::path> deviceFiles(size_t index) const;

  // The state queries below and the device list, read under one lock: a run that reports
  // meanwhile shows in all of it or in none. The autosave is looked for on disk after the lock.
  Snapshot snapshot() const;

  // State queries.
  std::string state() const;  // one of the run states above
  bool busy() const;
  bool hasResult() const;
  bool canStart() const;
  double progress() const;
  std::string progressText() const;
  std::vector<std::string> recorders() const;
  bool camerasOnly() const;
  int currentRecorder() const;
  void setCurrentRecorder(int index);
  std::vector<ResultRow> rows() const;
  RowCounts counts() const;
  std::vector<std::string> warnings() const;
  double frameRate() const;
  void setFrameRate(double fps);
  bool parkUnsynced() const;
  void setParkUnsynced(bool on);
  std::string sessionName() const;

  // Runs on the worker thread. A run replaces the results: while they hold hand edits it starts
  // only with `replaceHandEdits`, so nothing done by hand is dropped unasked. Missing sources are
  // told before hand edits: the user is not asked about a run that cannot start.
  StartOutcome start(bool replaceHandEdits = false);
  int handEdits() const;
  void cancel();
  std::string timeText() const;
  void setProgress(double fraction, const std::string& text);  // worker thread
  void finishRun(std::vector<Run> runs);                       // worker thread

  // Session files.
  // Saved, failed (reported by events) or refused because a run is busy (the end of the run
  // saves); never untitled.
  SaveOutcome saveSession(const std::filesystem::path& file);
  // The session as a file keeps it, without the matching evidence a file does not store. The
  // caller holds the lock.
  SessionFileData sessionData() const;
  // Returns once the autosave handed to the writer after the last edit is on disk, or its
  // failure told.
  void flushAutoSave();
  // True while the session has its own file and review edits or renames that file lacks.
  bool unsavedEdits() const;
  // This core could not take the data folder when it was made: another program had it, or its
  // lock could not be taken at all (then none could, and two programs might each think they own
  // the folder). This one leaves the autosave alone; only the lock's holder writes it.
  bool dataFolderInUse() const { return dataFolderLock.state() != FolderLock::State::held; }
  // Writes the session's own file: saved, or why not (no file yet, a run going, a failed write).
  SaveOutcome save();
  // Untitled for a blank name; refused while a run is busy, leaving the title and file as they
  // were; else the outcome of the save under the new name.
  SaveOutcome saveAs(const std::string& name);
  // These four and importXml change nothing and raise nothing while a run is busy, and then
  // return false; otherwise true, also when a file could not be read (told by event 5).
  bool newSession(const std::string& name);
  bool reset();
  bool openSession(const std::filesystem::path& file);
  bool restoreAutoSave();
  bool hasAutoSave() const;
  std::vector<SavedSession> savedSessions() const;
  std::filesystem::path sessionPathFor(const std::string& name) const;
  bool sessionExists(const std::string& name) const;
  std::string title() const;
  bool named() const;
  bool importXml(const std::filesystem::path& xml);

  // Review edits of the current run; a row index is a clip index.
  std::filesystem::path renderCandidate(int row, int k);
  void chooseCandidate(int row, int k);
  void nudgeClip(int row, double seconds);
  bool setClipPosition(int row, const std::string& text);
  bool canUndoMove(int row) const;
  void undoMove(int row);
  int autoAll();

  // Export.
  WriteOutcome exportTo(const std::string& format, const std::filesystem::path& target);
  WriteOutcome saveTable(const std::filesystem::path& file);
  std::string suggestedExportName(const std::string& format) const;
  std::filesystem::path exportFolder() const;

 private:
  // Session-file writes never overlap: held around writing a file and marking what it now holds,
  // never while raising an event. Taken before mutex, never inside it.
  std::mutex saveMutex;
  // SaveStamp::order of the content each file holds, by the file's fileIdentity, so an older
  // content never replaces a newer one; one entry per file, found with sameFile however the file
  // is reached. Under saveMutex.
  std::map<std::filesystem::path, uint64_t> writtenOrder;
  RunServices services;
  // Writes the autosave after hand edits; stopped by the destructor once the worker has ended.
  AutoSaveWriter autoSaves;

  // What a write of gathered content came to, told once every lock is released.
  struct StoreOutcome {
    bool written = false;
    bool leftAlone = false;  // nothing written: the file already holds content gathered later
    bool autoSave = false;
    bool identityChanged = false;  // the file became the session's own
    std::string text;
  };
  // Marks the content gathered now. The caller holds the lock.
  SaveStamp stampSession();
  // Writes content gathered earlier to `file` without the core lock, unless the file already
  // holds content gathered later; with `adopt`, a file other than the autosave becomes the
  // session's own file. The caller holds saveMutex; raises nothing.
  StoreOutcome storeSession(const std::filesystem::path& file, const SessionFileData& content, SaveStamp stamp,
                            bool adopt);
  // The order of the content `file` holds as far as this core wrote it, 0 when it wrote none;
  // and its record once `order` is written there. The caller holds saveMutex.
  uint64_t heldOrder(const std::filesystem::path& file) const;
  void markWritten(const std::filesystem::path& file, uint64_t order);
  // Raises the events of a store: 3 when the session's file changed, then 7 and (but for the
  // autosave) 4. With `quiet`, only a failure. Called with no lock held.
  void reportStore(const StoreOutcome& outcome, bool quiet) const;

  // Held from creation to destruction, after the worker has ended.
  FolderLock dataFolderLock;

  // Runs `change` on the device list under the lock with the list's messages held back; returns
  // the messages, for raising once the lock is released.
  std::vector<std::string> heldMessages(const std::function<void()>& change);
  // Runs `change` on the settings under the lock; when it could not write them, tells the user
  // once the lock is released.
  void storeSettings(const std::function<bool(Settings&)>& change);
  void runWorker(RunCapture capture);
  // Puts back the results the current run replaced, when it kept them. The caller holds the lock.
  void restoreReplaced();
  // After a review edit or a rename: the autosave (when the setting is on and there are results)
  // gets the session as it is now, so nothing done by hand is lost when the program ends. The
  // session is gathered here and written by the autosave writer; only a failed write is reported,
  // from the writer's thread.
  void keepAutoSave();
  // The setting is on and the autosave is this program's to write. The caller holds the lock.
  bool keepsAutoSave() const;
};

// Gives the results of a renamed device its new label: a camera's clips (and skipped clips) that
// still carry the old one, or a recorder's run. True when anything changed.
bool relabelResults(std::vector<AppCore::Run>& runs, const Device& device, const std::string& oldLabel);

}  // namespace qvl::appcore
