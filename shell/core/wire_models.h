#pragma once

// The engine's state as the shell keeps it: plain records decoded key for key from command
// replies. A record decodes whole or not at all: a missing member or one of another JSON type
// fails the record, and with it the enclosing record or list.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

namespace qvl::shell {

struct Counts {
  int64_t total = 0;
  int64_t placed = 0;
  int64_t review = 0;
  int64_t notFound = 0;
  bool operator==(const Counts&) const = default;
};

struct DeviceInfo {
  int64_t index = 0;  // not coded: the element's position, set by the bridge
  QString label;
  QString kind;
  int64_t fileCount = 0;
  QString source;
  bool enabled = false;
  QString summary;
  bool operator==(const DeviceInfo&) const = default;
};

// The run states the snapshot's "state" holds.
inline constexpr QLatin1String kStateIdle("idle");
inline constexpr QLatin1String kStateRunning("running");
inline constexpr QLatin1String kStateDone("done");          // results of a run
inline constexpr QLatin1String kStateImported("imported");  // an editor's timeline as the result

struct Snapshot {
  QString state{kStateIdle};
  bool busy = false;
  bool hasResult = false;
  bool canStart = false;
  double progress = 0.0;
  QString progressText;
  QString timeText;
  QStringList recorders;
  int64_t currentRecorder = 0;
  Counts counts;
  QStringList warnings;
  QString sessionName;
  double frameRate = 25.0;
  bool parkUnsynced = true;
  bool camerasOnly = false;
  QString title;
  bool named = false;
  bool hasAutoSave = false;
  bool unsavedEdits = false;     // a named session holds review edits or renames made since its last save or open
  int64_t handEdits = 0;         // clips of the results placed or confirmed by hand
  bool dataFolderInUse = false;  // another Quorvel has the data folder: this engine keeps no autosave
  std::vector<DeviceInfo> devices;
  int64_t cameraCount = 0;
  int64_t recorderCount = 0;
  int64_t totalFiles = 0;
  bool operator==(const Snapshot&) const = default;
};

struct Row {
  int64_t index = 0;  // not coded: the row's position, set by the bridge
  QString fileName;
  QString path;
  QString camera;
  QString decision;
  QString category;
  QString position;
  QString duration;
  QString note;
  QString alternative;
  QString precision;
  QString drift;
  QStringList candidates;
  bool chosen = false;
  bool edited = false;
  int64_t autoIndex = 0;
  bool operator==(const Row&) const = default;
};

struct AppSettings {
  QString language = QStringLiteral("en");
  bool soundOnFinish = true;
  bool soundOnClick = true;
  bool notifyOnFinish = true;
  int64_t threads = 0;
  int64_t maxThreads = 1;
  int64_t autoThreads = 1;
  QString positionFormat = QStringLiteral("time");
  double defaultFps = 25.0;
  QString exportFolder;
  QString exportName;
  QString openAfterExport = QStringLiteral("none");
  bool parkUnsynced = true;
  bool autoSave = true;
  bool checkUpdates = true;
  QString lastExport = QStringLiteral("fcpxml");
  QString cacheDir;
  QString logDir;
  QString sessionsDir;
  int64_t cacheBytes = 0;
  int64_t cacheFiles = 0;
  bool operator==(const AppSettings&) const = default;
};

struct SavedSession {
  QString title;
  QString path;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
  int64_t devices = 0;
  int64_t clips = 0;
};

struct LogLine {
  uint64_t id = 0;  // unique per line
  QString text;
  bool ok = true;
};

using TextMap = std::map<QString, QString>;

std::optional<Snapshot> decodeSnapshot(const nlohmann::json& reply);
std::optional<AppSettings> decodeSettings(const nlohmann::json& reply);
// Reply wrappers: "rows" → rows, "texts" → texts, "savedSessions" → sessions.
std::optional<std::vector<Row>> decodeRows(const nlohmann::json& reply);
std::optional<TextMap> decodeTexts(const nlohmann::json& reply);
std::optional<std::vector<SavedSession>> decodeSavedSessions(const nlohmann::json& reply);

}  // namespace qvl::shell
