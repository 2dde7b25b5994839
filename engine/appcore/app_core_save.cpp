// Saving the current session to a session file: the user's saves, the autosave and the re-save
// at the end of a run all end here.

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "appcore/app_core.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "foundation/file_identity.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {

namespace fs = std::filesystem;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// A run as a session file keeps it: its decisions, not the matching evidence behind them, which
// would only make the copy taken under the lock longer.
SavedRun storedRun(const AppCore::Run& run) {
  const session::SessionResult& result = run.result;
  SavedRun saved{run.label, {}};
  session::SessionResult& kept = saved.result;
  kept.ok = result.ok;
  kept.warnings = result.warnings;
  kept.skipped = result.skipped;
  kept.references.reserve(result.references.size());
  for (const session::ReferenceFile& reference : result.references) {
    kept.references.push_back({reference.path, reference.name, reference.duration, reference.start,
                               reference.arbitrationStart, reference.timeSource, std::nullopt});
  }
  kept.clips.reserve(result.clips.size());
  for (const session::ClipRun& clip : result.clips) {
    session::ClipRun& copy = kept.clips.emplace_back();
    copy.path = clip.path;
    copy.label = clip.label;
    copy.duration = clip.duration;
    copy.placement = clip.placement;
    copy.soundGroup = clip.soundGroup;
    copy.noAudio = clip.noAudio;
    copy.groupPosition = clip.groupPosition;
    copy.storyUnit = clip.storyUnit;
    copy.single = clip.single;
  }
  kept.timelineOrigin = result.timelineOrigin;
  return saved;
}

}  // namespace

SessionFileData AppCore::sessionData() const {
  const State& s = *data;
  SessionFileData content;
  content.devices = devices.list;
  content.runs.reserve(s.runs.size());
  for (size_t i = 0; i < s.runs.size(); ++i) {
    SavedRun saved = storedRun(s.runs[i]);
    saved.reviews = s.reviewsOf(static_cast<int32_t>(i));
    content.runs.push_back(std::move(saved));
  }
  content.title = s.title;
  // The source of a timeline imported once is kept, but stored only while it is the result.
  if (s.imported) content.importedXml = pathFromUtf8(s.importedXml);
  content.currentRecorder = s.currentRecorder;
  content.frameRate = s.frameRate;
  content.parkUnsynced = s.parkUnsynced;
  return content;
}

AppCore::SaveStamp AppCore::stampSession() { return {++data->gathered, data->handChanges}; }

AppCore::StoreOutcome AppCore::storeSession(const fs::path& file, const SessionFileData& content, SaveStamp stamp,
                                            bool adopt) {
  StoreOutcome outcome;
  fs::path autoSavePath;
  {
    Lock lock(mutex);
    autoSavePath = settings.autoSavePath();
  }
  // Files are told apart as files: "dir/./s.qvl", a linked folder's path and a folder mounted
  // twice name the same file.
  outcome.autoSave = sameFile(file, autoSavePath);
  // Content gathered before the one the file holds would bring back an older session.
  if (stamp.order < heldOrder(file)) {
    outcome.written = true;
    outcome.leftAlone = true;
    return outcome;
  }
  outcome.written = writeSessionFile(file, content, &outcome.text);
  if (!outcome.written) return outcome;
  markWritten(file, stamp.order);
  outcome.text = arg(tr("m_session_saved"), {utf8(file)});
  if (outcome.autoSave) return outcome;
  // The session's file is resolved without the lock; a session renamed meanwhile is looked at again.
  for (;;) {
    fs::path own;
    {
      Lock lock(mutex);
      own = data->sessionPath;
    }
    const bool ownFile = !own.empty() && sameFile(own, file);
    Lock lock(mutex);
    if (data->sessionPath != own) continue;
    if (adopt && !ownFile) {
      data->sessionPath = file;
      if (data->title.empty()) data->title = utf8(file.stem());
      outcome.identityChanged = true;
    }
    if (ownFile || outcome.identityChanged)
      data->handChangesSaved = std::max(data->handChangesSaved, stamp.handChanges);
    return outcome;
  }
}

uint64_t AppCore::heldOrder(const fs::path& file) const {
  uint64_t order = 0;
  for (const auto& [written, held] : writtenOrder)
    if (sameFile(written, file)) order = std::max(order, held);
  return order;
}

void AppCore::markWritten(const fs::path& file, uint64_t order) {
  // The file was replaced, not rewritten in place: a hard link to what it held before now names
  // another file and keeps its own entry, while other paths still reaching it are folded into one.
  std::erase_if(writtenOrder, [&](const auto& entry) { return sameFile(entry.first, file); });
  writtenOrder[fileIdentity(file)] = order;
}

void AppCore::reportStore(const StoreOutcome& outcome, bool quiet) const {
  if (outcome.leftAlone) return;
  if (outcome.identityChanged) emitEvent(Event::sessionChanged, true, {}, -1);
  if (quiet && outcome.written) return;
  emitEvent(Event::sessionSaved, outcome.written, outcome.text, -1);
  // A written autosave is no news for the log; a failed one is, as every failed write.
  if (!outcome.autoSave || !outcome.written) emitEvent(Event::message, outcome.written, outcome.text, -1);
}

SaveOutcome AppCore::saveSession(const fs::path& file) {
  StoreOutcome outcome;
  {
    // Gathered under saveMutex too, so two saves write in the order they gathered.
    std::lock_guard save(saveMutex);
    SessionFileData content;
    SaveStamp stamp;
    {
      Lock lock(mutex);
      if (data->busy) return SaveOutcome::busy;
      content = sessionData();
      stamp = stampSession();
    }
    outcome = storeSession(file, content, stamp, true);
  }
  reportStore(outcome, false);
  return outcome.written ? SaveOutcome::saved : SaveOutcome::failed;
}

void AppCore::keepAutoSave() {
  auto content = std::make_shared<SessionFileData>();
  SaveStamp stamp;
  fs::path file;
  {
    Lock lock(mutex);
    const State& s = *data;
    if (s.busy || !keepsAutoSave() || (!s.imported && s.runs.empty())) return;
    *content = sessionData();
    stamp = stampSession();
    file = settings.autoSavePath();
  }
  autoSaves.post(stamp.order, [this, content, stamp, file] {
    // Nothing may leave the writer's thread: a write that threw is a write that failed.
    try {
      StoreOutcome outcome;
      {
        std::lock_guard save(saveMutex);
        outcome = storeSession(file, *content, stamp, false);
      }
      reportStore(outcome, true);
    } catch (...) {
      try {
        reportStore({.autoSave = true, .text = writeFailedText(file)}, true);
      } catch (...) {
        // Not even the failure could be told; the next edit writes again.
      }
    }
  });
}

void AppCore::flushAutoSave() { autoSaves.flush(); }

bool AppCore::keepsAutoSave() const { return settings.values.autoSave && !dataFolderInUse(); }

bool AppCore::unsavedEdits() const {
  Lock lock(mutex);
  return !data->sessionPath.empty() && data->handChanges != data->handChangesSaved;
}

}  // namespace qvl::appcore
