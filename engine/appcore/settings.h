#pragma once

// The user's persistent preferences (settings.json in the data folder), the remembered folders of
// file panels, and the per-user folders other parts write into. No lock of its own: the
// application core's lock guards every access that can overlap a run.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace qvl::appcore {

struct SettingsValues {
  std::string language = "en";           // "ru" or "en"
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
  std::string lastExport = "fcpxml";     // "fcpxml" or "premiere"
  bool checkUpdates = true;
};

struct Settings {
  std::filesystem::path dataDir;
  std::filesystem::path docsDir;                // empty when the user has no Documents folder
  SettingsValues values;
  std::map<std::string, std::string> dialogs;  // panel kind -> last folder (UTF-8 path text)

  // Creates the data folder (errors ignored) and loads settings.json.
  Settings(std::filesystem::path dataDir, std::filesystem::path docsDir);

  // Defaults, then whatever settings.json holds that is usable; values out of range are brought
  // into range as setValues does. Applies the language.
  void load();
  // Writes settings.json through a temporary file; a failed write leaves the old file alone.
  void save() const;
  void setValues(const SettingsValues& next);
  // Every value back to its default; the remembered folders stay.
  void resetAll();

  int maxThreads() const;
  int autoThreads() const;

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
  void rememberFile(const std::string& kind, const std::filesystem::path& file);
  void rememberFolder(const std::string& kind, const std::filesystem::path& folder);

  // (bytes, files) of the feature cache; clearCache returns the measure taken before emptying it.
  std::pair<int64_t, uint32_t> cacheInfo() const;
  std::pair<int64_t, uint32_t> clearCache();

 private:
  void remember(const std::string& kind, const std::filesystem::path& folder);
};

}  // namespace qvl::appcore
