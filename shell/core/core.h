#pragma once

// The shell's one bridge to the engine: owns the engine handle and the audition player, sends
// every command, decodes replies into the wire models and publishes them with a change signal
// each. Engine events arrive as queued tasks on the main thread and are handled one at a time.
// Every operation runs on the main thread.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "engine_api.h"
#include "http_client.h"
#include "listener_gate.h"
#include "platform.h"
#include "player.h"
#include "settings_fields.h"
#include "wire_models.h"

namespace qvl::shell {

using Clock = std::function<std::chrono::steady_clock::time_point()>;
// Words a text that the window keeps on screen from the current texts; asked again when the
// language changes, so the text follows it.
using Wording = std::function<QString()>;

// A newer version that the update check found.
struct UpdateInfo {
  QString version;
  QString url;
  QString notes;  // in the interface language; may be empty
  bool operator==(const UpdateInfo&) const = default;
};

class Core : public QObject {
  Q_OBJECT
 public:
  static constexpr size_t kMaxLogLines = 400;

  Core(std::unique_ptr<EngineApi> engine, Platform& platform, Clock clock = {}, QObject* parent = nullptr);
  ~Core() override;

  // Published state.
  const Snapshot& snap() const { return snap_; }
  const std::vector<Row>& rows() const { return rows_; }
  const AppSettings& settings() const { return settings_; }
  const TextMap& texts() const { return texts_; }
  const std::deque<LogLine>& log() const { return log_; }
  const QString& status() const { return status_; }
  bool statusOk() const { return statusOk_; }
  // A failure said beside the status, in the current language: an export that its editor did
  // not open. Empty when there is none.
  QString statusNote() const { return statusNote_ ? statusNote_() : QString(); }
  const QString& playing() const { return playing_; }
  bool hasEngine() const { return hasEngine_; }
  // The last run ended by the user's cancel, and nothing has changed the state since.
  bool runCancelled() const { return runCancelled_; }
  const std::optional<UpdateInfo>& update() const { return update_; }
  Player& player() { return player_; }
  Platform& platform() { return platform_; }
  HttpClient& http() { return http_; }
  QString version() const;

  // One synchronous command; the reply object, or an empty object when none could be read.
  nlohmann::json command(const std::string& name, const nlohmann::json& args = nlohmann::json::object());

  // The key's text in the current language (the key itself when missing), "%1" … filled in.
  QString t(const QString& key, const QStringList& args = {}) const;

  void reloadTexts();
  void reloadSettings();
  void refresh();  // the snapshot, then the rows
  void reloadSnapshot();
  void reloadRows();
  void append(const QString& text, bool ok);
  void addPaths(const QString& kind, const QStringList& paths);
  void play(int row, int k);
  void stopPlayback();
  // The finish sound, played on the user's request; without a sound device the log says so and
  // the answer is false.
  bool playSample();
  // The desktop's own handling of a link, a file or a folder; when the desktop cannot do it, a
  // line in the log says so.
  void openUrl(const QUrl& url);
  void openPath(const QString& path);  // in its default application
  // `failed` runs, perhaps later, after the log has said so.
  void showInFileManager(const QString& path, std::function<void()> failed = {});
  // A failure is also said beside the export's status, naming the editor.
  void openInEditor(const QString& path, const QString& editor);
  std::optional<QString> lastFolder(const QString& kind);
  // Runs one of the desktop's panels (chooseFolder, chooseOpenFile or chooseSaveFile) while
  // engine events wait; a chosen path is remembered under `kind`. Empty when cancelled.
  using PathPanel = std::optional<QString> (Platform::*)(const FilePanel&);
  std::optional<QString> choosePath(PathPanel choose, const FilePanel& panel, const QString& kind);
  QString mediaBackend();
  // The status line's text and flag, as a message event sets them; the note beside it goes.
  void setStatus(const QString& text, bool ok);
  // A status that the shell words itself: worded anew in each language.
  void setWordedStatus(Wording wording, bool ok);
  // n, one space and the plural form of the counted word (the stem of the "_one", "_few" and
  // "_many" keys, e.g. "file") in the current language.
  QString countText(int64_t n, const QString& stem) const;
  QString filesText(int64_t n) const { return countText(n, QStringLiteral("file")); }
  // A file size: a count of bytes below 1000, else a number with its decimal unit.
  QString byteCountText(int64_t bytes) const;
  // The saved sessions, newest first; empty when the reply does not decode.
  std::vector<SavedSession> savedSessions();

  // The screens' commands, one method each, so that no screen builds JSON: the arguments are the
  // command's members, and a reply is read only where a screen uses it. Each sends its one
  // command; the screen refreshes where it needs to.
  // What "save" did: an older engine's bare false, like an empty reply, counts as no file yet.
  enum class SaveAnswer { Saved, Untitled, Busy, Failed };
  SaveAnswer save();
  // A save refused during a run: says the session is saved when the run ends, and saves it then
  // when the run's own end has not (a cancelled run).
  void saveAfterRun();
  bool savesAfterRun() const { return saveAfterRun_; }
  bool sessionExists(const QString& title);
  // These four are refused by the engine during a run; the window then says so.
  void saveAs(const QString& title);
  void newSession(const QString& title);
  void openSession(const QString& path);
  void restoreAutoSave();
  void setDeviceEnabled(int64_t index, bool on);
  void renameDevice(int64_t index, const QString& label);
  void removeDevice(int64_t index);
  // With `replaceHandEdits` only once the user agreed (askBeforeReplacing); false when the engine
  // kept the devices because the results hold hand edits.
  bool clearDevices(bool replaceHandEdits = false);
  void reset();  // the results go, the devices stay
  void rememberFolder(const QString& kind, const QString& path);
  void rememberFile(const QString& kind, const QString& path);
  void importXmlAsDevices(const QString& path);
  void start(bool replaceHandEdits = false);
  void cancel();
  void setCurrentRecorder(int index);
  void autoAll();
  void chooseCandidate(int64_t row, int k);
  void undoMove(int64_t row);
  void nudgeClip(int64_t row, double seconds);
  bool setClipPosition(int64_t row, const QString& text);  // false when the text was refused
  void setFrameRate(double fps);
  void setParkUnsynced(bool on);
  std::optional<QString> suggestedExportName(const QString& format);
  QString exportFolder();  // empty when none is set
  // The report and the export are refused by the engine during a run; the window then says so,
  // and the report's answer is none.
  std::optional<bool> saveTable(const QString& path);  // false when the report was not written
  struct ExportOutcome {
    bool written = false;
    std::optional<QString> openAfter;  // the editor to open the export in
  };
  // A new export: the note of the last one's opening goes.
  ExportOutcome exportTo(const QString& format, const QString& path);
  int64_t clearCache();  // the bytes it took
  void resetSettings();
  // One setting changed under its key; then the settings, the texts when the language changed,
  // and the snapshot and rows are read again.
  void setSetting(QString AppSettings::*field, const QString& value);
  void setSetting(bool AppSettings::*field, bool value);
  void setSetting(int64_t AppSettings::*field, int64_t value);
  void setSetting(double AppSettings::*field, double value);

  // Asks the engine where to look, fetches the manifest and hands the answer back; sets update()
  // when a newer version exists. `done` gets the message to show ("" when no check was made).
  // An automatic check runs only when the engine enables it.
  void checkUpdates(bool manual, std::function<void(const QString&)> done = {});
  void clearUpdate();
  // The last check's message in the current language; empty before any check has answered.
  QString updateMessage();

  // While one lives (a modal panel runs its own event loop), engine events wait; they are handled
  // in order once the last guard ends.
  class ModalGuard {
   public:
    explicit ModalGuard(Core& core);
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

   private:
    Core& core_;
  };

 signals:
  void snapChanged();
  void rowsChanged();
  void settingsChanged();
  void textsChanged();
  void logChanged();
  void statusChanged();
  void playingChanged();
  void updateChanged();

 private:
  // Tells the user when the engine refused a command because a run is busy; true when it did.
  bool tellIfBusy(const nlohmann::json& reply);
  void receive(const EngineEvent& event);
  void drainPending();
  void handle(const EngineEvent& event);
  void setPlaying(const QString& key);
  void finishedSignal(bool ok, const QString& text);
  // Reads the kept answer of the last check; `announce` publishes a newer version, otherwise a
  // version already published only takes the current language.
  QString readUpdateAnswer(bool announce);
  void changeSetting(SettingsMember field, nlohmann::json value);
  void showStatus(const QString& text, bool ok);
  void setStatusNote(Wording note);

  Snapshot snap_;
  std::vector<Row> rows_;
  AppSettings settings_;
  TextMap texts_;
  std::deque<LogLine> log_;
  QString status_;
  bool statusOk_ = true;
  Wording statusWording_;  // none: the engine's words, said again by their templates
  Wording statusNote_;
  QString playing_;
  std::optional<UpdateInfo> update_;
  std::optional<HttpResult> updateAnswer_;  // the last check's answer, read again in a new language

  Platform& platform_;
  Clock clock_;
  Player player_;
  HttpClient http_;
  std::unique_ptr<EngineApi> engine_;
  bool hasEngine_ = false;
  ListenerGate gate_;  // outlives the engine's destruction (see the destructor)
  std::optional<std::chrono::steady_clock::time_point> lastRunFinished_;  // none: the distant past
  uint64_t nextLogId_ = 1;
  int modalDepth_ = 0;
  bool runCancelled_ = false;
  QString failedSave_;  // the text of a failed save just logged, which its message event repeats
  bool saveAfterRun_ = false;
  std::deque<EngineEvent> pending_;
};

}  // namespace qvl::shell
