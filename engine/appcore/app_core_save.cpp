// Saving the current session to a session file: the user's saves, the autosave and the re-save
// at the end of a run all end here.

#include <algorithm>
#include <mutex>

#include "appcore/app_core.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {

namespace fs = std::filesystem;
using Lock = std::lock_guard<std::recursive_mutex>;

SessionFileData AppCore::sessionData() const {
  const State& s = *data;
  SessionFileData content;
  content.devices = devices.list;
  content.runs.reserve(s.runs.size());
  for (const Run& run : s.runs) content.runs.push_back({run.label, run.result});
  content.title = s.title;
  // The source of a timeline imported once is kept, but stored only while it is the result.
  if (s.imported) content.importedXml = pathFromUtf8(s.importedXml);
  content.currentRecorder = s.currentRecorder;
  content.frameRate = s.frameRate;
  content.parkUnsynced = s.parkUnsynced;
  return content;
}

AppCore::SaveStamp AppCore::stampSession() { return {++data->gathered, data->handChanges}; }

bool AppCore::storeSession(const std::filesystem::path& file, const SessionFileData& content, SaveStamp stamp,
                           bool adopt, bool quiet) {
  bool autoSave = false;
  {
    Lock lock(mutex);
    autoSave = file == settings.autoSavePath();
  }
  // A write gathered before the one the autosave holds would bring back an older session.
  if (autoSave && stamp.order < autoSaveOrder) return true;
  std::string text;
  const bool written = writeSessionFile(file, content, &text);
  bool identityChanged = false;
  if (written) {
    text = arg(tr("m_session_saved"), {utf8(file)});
    if (autoSave) {
      autoSaveOrder = stamp.order;
    } else {
      Lock lock(mutex);
      if (adopt && file != data->sessionPath) {
        data->sessionPath = file;
        if (data->title.empty()) data->title = utf8(file.stem());
        identityChanged = true;
      }
      if (file == data->sessionPath) data->handChangesSaved = std::max(data->handChangesSaved, stamp.handChanges);
    }
  }
  if (identityChanged) emitEvent(Event::sessionChanged, true, {}, -1);
  if (quiet && written) return true;
  emitEvent(Event::sessionSaved, written, text, -1);
  // A written autosave is no news for the log; a failed one is, as every failed write.
  if (!autoSave || !written) emitEvent(Event::message, written, text, -1);
  return written;
}

bool AppCore::saveSession(const std::filesystem::path& file) {
  std::lock_guard save(saveMutex);  // before the core's lock, never inside it
  SessionFileData content;
  SaveStamp stamp;
  {
    Lock lock(mutex);
    if (data->busy) return false;
    content = sessionData();
    stamp = stampSession();
  }
  return storeSession(file, content, stamp, true);
}

void AppCore::keepAutoSave() {
  std::lock_guard save(saveMutex);  // before the core's lock, never inside it
  SessionFileData content;
  SaveStamp stamp;
  fs::path file;
  {
    Lock lock(mutex);
    const State& s = *data;
    if (s.busy || !settings.values.autoSave || (!s.imported && s.runs.empty())) return;
    content = sessionData();
    stamp = stampSession();
    file = settings.autoSavePath();
  }
  storeSession(file, content, stamp, false, true);
}

bool AppCore::unsavedEdits() const {
  Lock lock(mutex);
  return !data->sessionPath.empty() && data->handChanges != data->handChangesSaved;
}

}  // namespace qvl::appcore
