#include "appcore/settings.h"

#include <ctime>
#include <fstream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "appcore/json_fields.h"
#include "appcore/local_time.h"
#include "appcore/replace_file.h"
#include "appcore/text_edit.h"
#include "appcore/text_table.h"
#include "foundation/logger.h"
#include "foundation/utf8.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kMinFps = 1.0, kMaxFps = 240.0, kFallbackFps = 25.0;

fs::path createdFolder(fs::path folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

std::string knownLanguage(const std::string& code) { return code == "ru" ? "ru" : "en"; }

// Range-checked in floating point before the conversion, so no value of the file (1e30, -inf)
// reaches an undefined float-to-int conversion. A fraction is truncated toward zero.
int32_t threadsInRange(double requested, int maxThreads) {
  if (!(requested >= 1.0)) return 0;
  if (requested >= maxThreads) return maxThreads;
  return static_cast<int32_t>(requested);
}

double fpsInRange(double fps) { return fps >= kMinFps && fps <= kMaxFps ? fps : kFallbackFps; }

json toJson(const SettingsValues& v, const std::map<std::string, std::string>& dialogs) {
  json folders = json::object();
  for (const auto& [kind, folder] : dialogs) {
    // A folder name that is not UTF-8 (legal on Linux) cannot be written as JSON text: it is kept
    // for this run but not stored.
    if (validUtf8(kind) == kind && validUtf8(folder) == folder) folders[kind] = folder;
  }
  return json{{"autoSave", v.autoSave},
              {"checkUpdates", v.checkUpdates},
              {"defaultFps", v.defaultFps},
              {"dialogs", std::move(folders)},
              {"exportFolder", v.exportFolder},
              {"exportName", v.exportName},
              {"language", v.language},
              {"lastExport", v.lastExport},
              {"notifyOnFinish", v.notifyOnFinish},
              {"openAfterExport", v.openAfterExport},
              {"parkUnsynced", v.parkUnsynced},
              {"positionFormat", v.positionFormat},
              {"soundOnClick", v.soundOnClick},
              {"soundOnFinish", v.soundOnFinish},
              {"threads", v.threads}};
}

}  // namespace

Settings::Settings(fs::path data, fs::path docs) : dataDir(std::move(data)), docsDir(std::move(docs)) {
  if (!dataDir.empty()) createdFolder(dataDir);
  load();
}

void Settings::load() {
  values = SettingsValues{};
  dialogs.clear();
  // Without a data folder there is nothing to read (and a relative "settings.json" is not ours).
  std::ifstream in;
  if (!dataDir.empty()) in.open(dataDir / "settings.json", std::ios::binary);
  if (in) {
    const json root = json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (root.is_object()) {
      const SettingsValues d;
      values.language = readString(root, "language", d.language);
      values.positionFormat = readString(root, "positionFormat", d.positionFormat);
      values.exportFolder = readString(root, "exportFolder", d.exportFolder);
      values.exportName = readString(root, "exportName", d.exportName);
      values.openAfterExport = readString(root, "openAfterExport", d.openAfterExport);
      values.lastExport = readString(root, "lastExport", d.lastExport);
      values.soundOnFinish = readBool(root, "soundOnFinish", d.soundOnFinish);
      values.soundOnClick = readBool(root, "soundOnClick", d.soundOnClick);
      values.notifyOnFinish = readBool(root, "notifyOnFinish", d.notifyOnFinish);
      values.parkUnsynced = readBool(root, "parkUnsynced", d.parkUnsynced);
      values.autoSave = readBool(root, "autoSave", d.autoSave);
      values.checkUpdates = readBool(root, "checkUpdates", d.checkUpdates);
      values.threads = threadsInRange(readNumber(root, "threads").value_or(d.threads), maxThreads());
      values.defaultFps = fpsInRange(readNumber(root, "defaultFps").value_or(d.defaultFps));
      const auto found = root.find("dialogs");
      if (found != root.end() && found->is_object()) {
        for (const auto& [kind, folder] : found->items()) {
          if (folder.is_string()) dialogs[kind] = folder.get<std::string>();
        }
      }
    }
  }
  values.language = knownLanguage(values.language);
  setLanguage(values.language);
}

void Settings::save() const {
  if (dataDir.empty()) return;
  const std::string text = toJson(values, dialogs).dump(2, ' ', false, json::error_handler_t::replace);
  if (!replaceFileContents(dataDir / "settings.json", text)) {
    logWarn("session", "settings not saved in {}", u8str(dataDir));
  }
}

void Settings::setValues(const SettingsValues& next) {
  values = next;
  values.language = knownLanguage(values.language);
  values.threads = values.threads < 0 ? 0 : std::min<int32_t>(values.threads, maxThreads());
  values.defaultFps = fpsInRange(values.defaultFps);
  setLanguage(values.language);
  save();
}

void Settings::resetAll() {
  values = SettingsValues{};
  setLanguage(values.language);
  save();
}

int Settings::maxThreads() const {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware < 2 ? 1 : static_cast<int>(hardware);
}

int Settings::autoThreads() const {
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware < 3) return 1;
  return hardware <= 8 ? static_cast<int>(hardware) - 1 : 8;
}

std::string Settings::defaultExportName() const {
  return language() == "ru" ? "Quorvel — {сессия}" : "Quorvel — {session}";
}

std::string Settings::exportName() const {
  return values.exportName.empty() ? defaultExportName() : values.exportName;
}

std::string Settings::exportFileName(const std::string& session, const std::string& format) const {
  std::string name = exportName();
  const std::string date = localTimeText(std::time(nullptr), "%Y-%m-%d");
  replaceAll(name, "{сессия}", session);
  replaceAll(name, "{session}", session);
  replaceAll(name, "{дата}", date);
  replaceAll(name, "{date}", date);
  replaceAll(name, "{формат}", format);
  replaceAll(name, "{format}", format);
  name = trimSpaces(name);
  if (name.empty()) name = "Quorvel";
  // Separators, and the control characters no file name should carry.
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == ':' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '-';
  }
  return name + "." + format;
}

fs::path Settings::cacheDir() const { return createdFolder(dataDir / "cache"); }

fs::path Settings::logDir() const { return createdFolder(dataDir / "logs"); }

fs::path Settings::previewDir() const { return createdFolder(dataDir / "preview"); }

fs::path Settings::autoSavePath() const { return createdFolder(dataDir / "sessions") / "last.qvl"; }

fs::path Settings::sessionsDir() const {
  if (docsDir.empty()) return createdFolder(dataDir / "named-sessions");
  const fs::path product = docsDir / "Quorvel";
  std::error_code ec;
  // An existing folder wins whatever the language; the Russian name first.
  for (const char* name : {"Сессии", "Sessions"}) {
    if (fs::is_directory(product / name, ec)) return product / name;
  }
  return createdFolder(product / (language() == "ru" ? "Сессии" : "Sessions"));
}

fs::path Settings::lastFolder(const std::string& kind) const {
  const auto it = dialogs.find(kind);
  if (it == dialogs.end()) return {};
  const fs::path folder = pathFromUtf8(it->second);
  std::error_code ec;
  return fs::is_directory(folder, ec) ? folder : fs::path();
}

void Settings::remember(const std::string& kind, const fs::path& folder) {
  dialogs[kind] = utf8(folder);
  save();
}

void Settings::rememberFile(const std::string& kind, const fs::path& file) {
  if (file.empty()) return;
  remember(kind, file.parent_path());
}

void Settings::rememberFolder(const std::string& kind, const fs::path& folder) {
  if (folder.empty()) return;
  fs::path chosen = folder;
  if (!chosen.has_filename() && chosen.has_parent_path()) chosen = chosen.parent_path();
  // The folder beside the chosen one, so the next panel opens next to it.
  remember(kind, chosen.has_parent_path() ? chosen.parent_path() : chosen);
}

std::pair<int64_t, uint32_t> Settings::cacheInfo() const {
  int64_t bytes = 0;
  uint32_t files = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(cacheDir(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const bool regular = it->is_regular_file(ec);
    if (ec) break;
    if (!regular) continue;
    const uintmax_t size = it->file_size(ec);
    if (ec) break;
    bytes += static_cast<int64_t>(size);
    ++files;
  }
  return {bytes, files};
}

std::pair<int64_t, uint32_t> Settings::clearCache() {
  const auto before = cacheInfo();
  std::error_code ec;
  fs::remove_all(dataDir / "cache", ec);
  createdFolder(dataDir / "cache");
  return before;
}

}  // namespace qvl::appcore
