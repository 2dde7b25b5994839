#include "appcore/settings.h"

#include <ctime>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "appcore/json_fields.h"
#include "appcore/local_time.h"
#include "appcore/settings_fields.h"
#include "appcore/text_edit.h"
#include "appcore/text_table.h"
#include "foundation/logger.h"
#include "foundation/open_file.h"
#include "foundation/replace_file.h"
#include "foundation/stale_temporaries.h"
#include "foundation/utf8.h"
#include "foundation/utf8_path.h"
#include "foundation/worker_count.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kMinFps = 1.0, kMaxFps = 240.0, kFallbackFps = 25.0;

// The one file the engine writes in the data folder itself, which may be a user's folder.
constexpr char kSettingsFile[] = "settings.json";
// The sub-folders of the data folder that the engine writes files into.
constexpr char kCacheFolder[] = "cache";
constexpr char kPreviewFolder[] = "preview";
constexpr char kAutoSaveFolder[] = "sessions";
constexpr char kNamedSessionsFolder[] = "named-sessions";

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

bool fits(std::string_view text) { return text.size() <= Settings::kMaxTextBytes; }

std::string tooLong(std::string_view what) {
  return fmt::format("{} is longer than {} bytes", what, Settings::kMaxTextBytes);
}

std::string fittingString(const json& root, const char* key, const std::string& fallback) {
  return readBoundedString(root, key, Settings::kMaxTextBytes, fallback);
}

// Far beyond what the bounded texts make, even with every byte escaped.
constexpr uintmax_t kMaxFileBytes = uintmax_t{4} << 20;

// The stored object, or null (logged when something is there that cannot be used): a missing file
// is a first start.
json storedSettings(const fs::path& file) {
  std::error_code ec;
  if (file.empty() || !fs::exists(fs::symlink_status(file, ec))) return {};
  // Only a regular file is read: a pipe would stall the start, a folder fails its reads.
  const OpenFile::Result opened = OpenFile::open(file);
  std::string problem = opened.error;
  json root;
  if (opened.file && opened.file->size() > kMaxFileBytes) {
    problem = "larger than a settings file can be";
  } else if (opened.file) {
    FileStream in(opened.file);
    root = json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) problem = "not a JSON object";
  }
  if (root.is_object()) return root;
  logWarn("session", "settings in {} not usable ({}); starting with the defaults", u8str(file), problem);
  return {};
}

json toJson(const SettingsValues& v, const std::map<std::string, std::string>& dialogs) {
  json folders = json::object();
  for (const auto& [kind, folder] : dialogs) {
    // A folder name that is not UTF-8 (legal on Linux) cannot be written as JSON text: it is kept
    // for this run but not stored.
    if (validUtf8(kind) == kind && validUtf8(folder) == folder) folders[kind] = folder;
  }
  json root = settingsObject(v);
  root["dialogs"] = std::move(folders);
  return root;
}

// Each value from the stored object, its current value where the key is missing or unusable.
// The one whole number is the worker count and the one real the frame rate: each is brought
// into its range.
struct StoredValueReader {
  const json& root;
  int maxThreads;

  void operator()(const char* key, std::string& text) const { text = fittingString(root, key, text); }
  void operator()(const char* key, bool& flag) const { flag = readBool(root, key, flag); }
  void operator()(const char* key, int32_t& threads) const {
    threads = threadsInRange(readNumber(root, key).value_or(threads), maxThreads);
  }
  void operator()(const char* key, double& fps) const { fps = fpsInRange(readNumber(root, key).value_or(fps)); }
};

}  // namespace

Settings::Settings(fs::path data, fs::path docs) : dataDir(std::move(data)), docsDir(std::move(docs)) {
  if (!dataDir.empty()) createdFolder(dataDir);
  load();
}

void Settings::load() {
  values = SettingsValues{};
  dialogs.clear();
  const json root = storedSettings(file());
  if (root.is_object()) {
    forEachSettingsField(values, StoredValueReader{root, maxThreads()});
    const auto found = root.find("dialogs");
    if (found != root.end() && found->is_object()) {
      for (const auto& [kind, folder] : found->items()) {
        if (dialogs.size() == kMaxPanelKinds) break;
        if (folder.is_string() && fits(kind) && fits(folder.get_ref<const std::string&>()))
          dialogs[kind] = folder.get<std::string>();
      }
    }
  }
  values.language = knownLanguage(values.language);
  setLanguage(values.language);
}

fs::path Settings::file() const { return dataDir.empty() ? fs::path() : dataDir / kSettingsFile; }

fs::path Settings::lockFile() const { return dataDir.empty() ? fs::path() : dataDir / "quorvel.lock"; }

size_t Settings::removeStaleTemporaries() const {
  if (dataDir.empty()) return 0;
  return qvl::removeStaleTemporaries(dataDir, {kSettingsFile},
                                     {kCacheFolder, kPreviewFolder, kAutoSaveFolder, kNamedSessionsFolder});
}

bool Settings::save() const {
  if (dataDir.empty()) return true;
  const std::string text = toJson(values, dialogs).dump(2, ' ', false, json::error_handler_t::replace);
  if (replaceFileContents(file(), text)) return true;
  logWarn("session", "settings not saved in {}", u8str(dataDir));
  return false;
}

std::string Settings::oversizedText(const SettingsValues& v) {
  std::string problem;
  forEachSettingsField(v, [&](const char* key, const auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
      if (problem.empty() && !fits(value)) problem = tooLong(key);
  });
  return problem;
}

std::string Settings::oversizedText(std::string_view key, std::string_view text) {
  return fits(text) ? std::string() : tooLong(key);
}

bool Settings::setValues(const SettingsValues& next) {
  if (!oversizedText(next).empty()) return false;
  values = next;
  values.language = knownLanguage(values.language);
  values.threads = values.threads < 0 ? 0 : std::min<int32_t>(values.threads, maxThreads());
  values.defaultFps = fpsInRange(values.defaultFps);
  setLanguage(values.language);
  return save();
}

bool Settings::resetAll() {
  values = SettingsValues{};
  setLanguage(values.language);
  return save();
}

int Settings::maxThreads() const {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware < 2 ? 1 : static_cast<int>(hardware);
}

int Settings::autoThreads() const { return qvl::autoThreads(); }

int Settings::workerThreads() const { return workerCount(values.threads); }

std::string Settings::defaultExportName() const {
  return language() == "ru" ? "Quorvel — {сессия}" : "Quorvel — {session}";
}

std::string Settings::exportName() const { return values.exportName.empty() ? defaultExportName() : values.exportName; }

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

fs::path Settings::cacheDir() const { return createdFolder(dataDir / kCacheFolder); }

fs::path Settings::logDir() const { return createdFolder(dataDir / "logs"); }

fs::path Settings::previewDir() const { return createdFolder(dataDir / kPreviewFolder); }

fs::path Settings::autoSavePath() const { return createdFolder(dataDir / kAutoSaveFolder) / "last.qvl"; }

fs::path Settings::sessionsDir() const {
  if (docsDir.empty()) return createdFolder(dataDir / kNamedSessionsFolder);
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

std::string Settings::unrememberable(const std::string& kind, const fs::path& folder) const {
  if (!fits(kind)) return tooLong("kind");
  if (!fits(utf8(folder))) return tooLong("path");
  if (dialogs.size() >= kMaxPanelKinds && !dialogs.contains(kind))
    return fmt::format("no more than {} panel kinds are remembered", kMaxPanelKinds);
  return {};
}

bool Settings::remember(const std::string& kind, const fs::path& folder) {
  if (!unrememberable(kind, folder).empty()) return false;
  dialogs[kind] = utf8(folder);
  return save();
}

bool Settings::rememberFile(const std::string& kind, const fs::path& file) {
  if (file.empty()) return true;
  return remember(kind, file.parent_path());
}

bool Settings::rememberFolder(const std::string& kind, const fs::path& folder) {
  if (folder.empty()) return true;
  fs::path chosen = folder;
  if (!chosen.has_filename() && chosen.has_parent_path()) chosen = chosen.parent_path();
  // The folder beside the chosen one, so the next panel opens next to it.
  return remember(kind, chosen.has_parent_path() ? chosen.parent_path() : chosen);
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
  fs::remove_all(dataDir / kCacheFolder, ec);
  createdFolder(dataDir / kCacheFolder);
  return before;
}

}  // namespace qvl::appcore
