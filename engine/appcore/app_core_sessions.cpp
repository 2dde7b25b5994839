// Sessions: their file names, save and save as, new, reset, open and the autosave, the list of
// saved sessions, and an editor timeline loaded as the result.

#include "appcore/app_core.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "appcore/export_notes.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "exporter/timeline_reader.h"
#include "foundation/file_identity.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

namespace fs = std::filesystem;

// Longest file-name stem a session gets, in bytes: well inside the 255 of a file name.
constexpr size_t kMaxNameBytes = 200;

std::string trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  text.erase(text.begin(), first);
  return text;
}

// Characters no file name may hold on any system the sessions may travel to, and control bytes
// (a NUL would end the name the system sees).
bool unsafeInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
         c == '>' || c == '|';
}

// Cut to at most `limit` bytes without splitting a UTF-8 character.
void cutAtCharacter(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

int64_t modifiedSeconds(const fs::path& file) {
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(file, ec);
  if (ec) return 0;
  const auto system = std::chrono::file_clock::to_sys(written);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

bool somethingAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

}  // namespace

fs::path AppCore::sessionPathFor(const std::string& name) const {
  std::string stem = trimmed(name);
  for (char& c : stem)
    if (unsafeInFileName(static_cast<unsigned char>(c))) c = '-';
  cutAtCharacter(stem, kMaxNameBytes);
  if (stem.empty()) stem = "Quorvel";
  Lock lock(mutex);
  return settings.sessionsDir() / pathFromUtf8(stem + ".qvl");
}

bool AppCore::sessionExists(const std::string& name) const { return somethingAt(sessionPathFor(name)); }

bool AppCore::hasAutoSave() const {
  fs::path file;
  {
    Lock lock(mutex);
    file = settings.autoSavePath();
  }
  // An autosave on its way to the disk is there for the user already.
  return autoSaves.busy() || somethingAt(file);
}

std::string AppCore::title() const {
  Lock lock(mutex);
  return data->title;
}

bool AppCore::named() const {
  Lock lock(mutex);
  return !data->sessionPath.empty();
}

SaveOutcome AppCore::save() {
  fs::path file;
  bool busy = false;
  {
    Lock lock(mutex);
    file = data->sessionPath;
    busy = data->busy;
  }
  // A run starts only from a command, as this one is, so it cannot start between here and the
  // write: a refused write below is a failed one.
  if (file.empty()) return SaveOutcome::untitled;
  if (busy) return SaveOutcome::busy;
  return saveSession(file);
}

SaveOutcome AppCore::saveAs(const std::string& name) {
  const std::string newTitle = trimmed(name);
  if (newTitle.empty()) return SaveOutcome::untitled;
  const fs::path file = sessionPathFor(newTitle);
  {
    Lock lock(mutex);
    // A name given during a run would be a session the user never saw written: refused instead.
    if (data->busy) return SaveOutcome::busy;
    data->title = newTitle;
    data->sessionPath = file;
  }
  emitEvent(Event::sessionChanged, true, {}, -1);
  return save();
}

bool AppCore::newSession(const std::string& name) {
  {
    Lock lock(mutex);
    if (data->busy) return false;
  }
  reset();
  const std::string newTitle = trimmed(name);
  const fs::path file = newTitle.empty() ? fs::path() : sessionPathFor(newTitle);
  {
    Lock lock(mutex);
    devices.list.clear();
    data->title = newTitle;
    data->sessionPath = file;
    data->handChangesSaved = data->handChanges;
  }
  emitEvent(Event::devicesChanged, true, {}, -1);
  emitEvent(Event::sessionChanged, true, {}, -1);
  emitEvent(Event::message, true, newTitle.empty() ? tr("m_session_new_unnamed") : arg(tr("m_session_new"), {newTitle}),
            -1);
  return true;
}

bool AppCore::reset() {
  {
    Lock lock(mutex);
    if (data->busy) return false;
    data->runs.clear();
    data->imported.reset();
    data->rows.clear();
    data->warnings.clear();
    data->clearReview();
    data->currentRecorder = 0;
    data->progress = 0;
    data->progressText.clear();
  }
  emitEvent(Event::stateChanged, true, {}, -1);
  emitEvent(Event::progress, true, {}, -1);
  return true;
}

bool AppCore::importXml(const fs::path& path) {
  {
    Lock lock(mutex);
    if (data->busy) return false;
  }
  session::ImportedTimeline timeline = session::importTimelineXml(path);
  if (!timeline.error.empty()) {
    emitEvent(Event::finished, false, timeline.error, -1);
    return true;
  }
  const size_t clips = timeline.clips.size();
  {
    Lock lock(mutex);
    data->runs.clear();
    data->warnings.clear();
    for (const std::string& line : timeline.warnings) data->warnings.push_back(translateExportNote(line));
    // The reader states only a plausible rate (1–240), else 0.
    if (timeline.fps > 0) data->frameRate = timeline.fps;
    data->imported = std::move(timeline);
    data->importedXml = utf8(path);
    data->currentRecorder = 0;
    rebuildRows();
  }
  emitEvent(Event::stateChanged, true, {}, -1);
  emitEvent(Event::finished, true, arg(tr("m_xml_loaded"), {countText(static_cast<int64_t>(clips), "clip")}), -1);
  return true;
}

bool AppCore::openSession(const fs::path& path) {
  fs::path autoSavePath;
  {
    Lock lock(mutex);
    if (data->busy) return false;
    autoSavePath = settings.autoSavePath();
  }
  const bool autoSave = sameFile(path, autoSavePath);
  // The autosave is read as the last edit left it, not as it stood before.
  if (autoSave) flushAutoSave();
  std::string error;
  std::optional<SessionFileData> stored = readSessionFile(path, &error);
  if (!stored) {
    emitEvent(Event::finished, false, error, -1);
    return true;
  }
  // The autosave's file name is the program's own; the user knows the session by its title.
  const std::string openedName = !autoSave                ? utf8(path.filename())
                                 : !stored->title.empty() ? stored->title
                                                          : tr("session_untitled");
  reset();
  {
    Lock lock(mutex);
    devices.list = std::move(stored->devices);
    // The autosave is never the session's own file: the session keeps the path it had.
    if (!autoSave) data->sessionPath = path;
    if (!stored->title.empty())
      data->title = stored->title;
    else
      data->title = autoSave ? std::string() : utf8(path.stem());
    setFrameRate(stored->frameRate);
    data->parkUnsynced = stored->parkUnsynced;
    data->handChangesSaved = data->handChanges;
  }
  emitEvent(Event::devicesChanged, true, {}, -1);
  emitEvent(Event::sessionChanged, true, {}, -1);

  if (!stored->importedXml.empty()) {
    importXml(stored->importedXml);
    return true;
  }
  bool loaded = false;
  {
    Lock lock(mutex);
    for (SavedRun& run : stored->runs) {
      data->runs.push_back({std::move(run.label), std::move(run.result)});
      data->adoptReviews(static_cast<int32_t>(data->runs.size() - 1), run.reviews);
    }
    const int last = static_cast<int>(data->runs.size()) - 1;
    data->currentRecorder = last < 1 ? 0 : std::clamp(stored->currentRecorder, 0, last);
    rebuildRows();
    loaded = !data->runs.empty();
  }
  emitEvent(Event::stateChanged, true, {}, -1);
  if (loaded)
    emitEvent(Event::finished, true, arg(tr("m_session_opened"), {openedName}), -1);
  else
    emitEvent(Event::message, true, tr("m_session_devices_only"), -1);
  return true;
}

bool AppCore::restoreAutoSave() {
  fs::path file;
  {
    Lock lock(mutex);
    file = settings.autoSavePath();
  }
  return openSession(file);
}

std::vector<AppCore::SavedSession> AppCore::savedSessions() const {
  fs::path folder;
  {
    Lock lock(mutex);
    folder = settings.sessionsDir();
  }
  std::vector<SavedSession> found;
  std::error_code ec;
  fs::directory_iterator entry(folder, ec);
  for (; !ec && entry != fs::directory_iterator(); entry.increment(ec)) {
    const fs::path& file = entry->path();
    std::error_code typeError;
    if (file.extension() != ".qvl" || !entry->is_regular_file(typeError) || typeError) continue;
    const std::optional<SessionFileData> stored = readSessionFile(file, nullptr);
    if (!stored) continue;
    SavedSession item;
    item.title = stored->title.empty() ? utf8(file.stem()) : stored->title;
    item.path = file;
    item.modified = modifiedSeconds(file);
    item.devices = static_cast<int32_t>(stored->devices.size());
    for (const SavedRun& run : stored->runs) item.clips += static_cast<int32_t>(run.result.clips.size());
    found.push_back(std::move(item));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const SavedSession& a, const SavedSession& b) { return a.modified > b.modified; });
  return found;
}

}  // namespace qvl::appcore
