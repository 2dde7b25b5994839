#pragma once

// The user's persistent preferences (settings.json in the data folder), the remembered folders of
// file panels, and the per-user folders other parts write into. No lock of its own: the
// application core's lock guards every access that can overlap a run.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace qvl::appcore {

struct SettingsValues {
  std::string language = "en";  // "ru" or "en"
  bool soundOnFinish = true;
  bool soundOnClick = true;
  bool notifyOnFinish = true;
  int32_t threads = 0;                   // 0 = automatic
  std::string positionFormat = "time";   // "time", "timecode" or "seconds"
  double defaultFps = 25.0;              // frame rate of timecode position texts
  std::string exportFolder;              // UTF-8 path text; empty = none
  std::string exportName;                // file-name template; empty = the default template
  std::string openAfterExport = "none";  // "none", "fcp", "premiere" or "resolve"
  bool parkUnsynced = true;
  bool autoSave = true;
  std::string lastExport = "fcpxml";  // "fcpxml" or "premiere"
  bool checkUpdates = true;
  bool operator==(const SettingsValues&) const = default;
};

struct Settings {
  std::filesystem::path dataDir;
  std::filesystem::path docsDir;  // empty when the user has no Documents folder
  SettingsValues values;
  std::map<std::string, std::string> dialogs;  // panel kind -> last folder (UTF-8 path text)

  // Creates the data folder (errors ignored) and loads settings.json.
  Settings(std::filesystem::path dataDir, std::filesystem::path docsDir);

  // The longest text kept in a setting, as a panel kind or as a remembered folder, in bytes (a
  // Linux path's limit), and how many panel kinds are remembered at most.
  static constexpr size_t kMaxTextBytes = 4096;
  static constexpr size_t kMaxPanelKinds = 64;

  // Defaults, then whatever settings.json holds that is usable; values out of range are brought
  // into range as setValues does, and a text longer than kMaxTextBytes is left at its default.
  // A file that is there but cannot be used is logged. Applies the language.
  void load();
  // Writes settings.json through a temporary file; a failed write leaves the old file alone, is
  // logged and returns false.
  bool save() const;
  // The changes below hold for this run of the program whether or not settings.json could be
  // written: false says the file keeps its earlier content, so the next start will not have them.
  // setValues refuses values with an oversized text (false, nothing changed).
  bool setValues(const SettingsValues& next);
  // Every value back to its default; the remembered folders stay.
  bool resetAll();

  // "<key> is longer than 4096 bytes" for the first text of `values` beyond kMaxTextBytes, else empty.
  static std::string oversizedText(const SettingsValues& values);
  // The same for one text under `key`: titles and device labels are bounded as settings texts are.
  static std::string oversizedText(std::string_view key, std::string_view text);
  // Why the folder cannot be remembered for `kind` (too long a text, one kind too many), else empty.
  std::string unrememberable(const std::string& kind, const std::filesystem::path& folder) const;
  // The path of settings.json (empty without a data folder).
  std::filesystem::path file() const;
  // The file one program at a time locks to tell another on the same data folder (empty without
  // a data folder).
  std::filesystem::path lockFile() const;
  // Removes the temporary files that writers no longer running left in the folders below the data
  // folder that the engine writes, and those of settings.json beside it (the data folder itself
  // may be a user's, so nothing else there); returns how many.
  size_t removeStaleTemporaries() const;

  int maxThreads() const;
  int autoThreads() const;
  // The workers of a run and of an export: the setting, or autoThreads() when it is automatic.
  int workerThreads() const;

  std::string defaultExportName() const;
  std::string exportName() const;
  // The template filled with the session, today's date and the format, made safe as a file name,
  // followed by "." and the format.
  std::string exportFileName(const std::string& session, const std::string& format) const;

  // Each creates its folder (errors ignored) and returns the path regardless.
  std::filesystem::path cacheDir() const;
  std::filesystem::path logDir() const;
  std::filesystem::path previewDir() const;
  std::filesystem::path autoSavePath() const;
  std::filesystem::path sessionsDir() const;

  // The remembered folder of a panel kind, or empty when none is remembered or it is gone.
  std::filesystem::path lastFolder(const std::string& kind) const;
  // False when nothing was remembered (see unrememberable), or settings.json could not be written.
  bool rememberFile(const std::string& kind, const std::filesystem::path& file);
  bool rememberFolder(const std::string& kind, const std::filesystem::path& folder);

  // (bytes, files) of the feature cache; clearCache returns the measure taken before emptying it.
  std::pair<int64_t, uint32_t> cacheInfo() const;
  std::pair<int64_t, uint32_t> clearCache();

 private:
  bool remember(const std::string& kind, const std::filesystem::path& folder);
};

}  // namespace qvl::appcore
