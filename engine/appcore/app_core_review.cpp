// Review edits of the current run: audition a candidate place, choose it, nudge or type a
// position, undo one correction or all of them.

#include <cmath>
#include <optional>
#include <utility>

#include "appcore/app_core.h"
#include "appcore/position_text.h"
#include "appcore/text_table.h"
#include "foundation/logger.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {

namespace fs = std::filesystem;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The clip behind a row of the current run, or null when no run is shown, the row is out of
// range or a run is busy. The caller holds the lock.
session::ClipRun* reviewedClip(AppCore::State& s, int row) {
  // currentRecorder is not checked against the runs, so it must be a valid index whenever they are
  // not empty.
  if (s.busy || s.runs.empty() || row < 0) return nullptr;
  std::vector<session::ClipRun>& clips = s.runs[static_cast<size_t>(s.currentRecorder)].result.clips;
  // Rows and clips are parallel lists. A differing size is refused because callers use the same
  // index to overwrite the row.
  if (static_cast<size_t>(row) >= clips.size() || s.rows.size() != clips.size()) return nullptr;
  // Points into the run's own vector, so it must not be used after the lock is released.
  return &clips[static_cast<size_t>(row)];
}

std::string clipName(const session::ClipRun& clip) { return utf8(clip.path.filename()); }

// The render's failure in the user's language; a reader's error (a media library's English text)
// stays as it came.
std::string auditionError(const std::string& error) {
  if (error == session::kPreviewNoRecording) return tr("m_listen_no_recording");
  for (const auto& [prefix, key] : {std::pair{session::kPreviewWriteError, "m_listen_write_error"},
                                    std::pair{session::kPreviewNotWritten, "m_listen_not_written"}}) {
    // A prefix match: what follows the prefix is carried into the translated text.
    if (error.compare(0, prefix.size(), prefix) == 0) return arg(tr(key), {error.substr(prefix.size())});
  }
  return error;
}

}  // namespace

// Returns the rendered file, or an empty path. A row or place that does not exist is refused
// silently; a failed render also sends a message.
fs::path AppCore::renderCandidate(int row, int k) {
  // The render decodes and writes seconds of sound: it works on copies, outside the core's lock.
  std::optional<session::SessionResult> result;
  std::optional<session::ClipRun> clip;
  double place = 0;
  fs::path file;
  {
    Lock lock(mutex);
    State& s = *data;
    const session::ClipRun* reviewed = reviewedClip(s, row);
    if (!reviewed) return {};
    const session::SessionResult& current = s.runs[static_cast<size_t>(s.currentRecorder)].result;
    std::vector<double> places = s.placesOf(current, static_cast<size_t>(row));
    // A plain row lists no places; its Listen button auditions where the clip sits.
    if (places.empty() && reviewed->placement.devicePosition) places.push_back(*reviewed->placement.devicePosition);
    if (k < 0 || static_cast<size_t>(k) >= places.size()) return {};
    // k counts from zero but the name counts from one: k = 0 for "A001.mov" gives "A001_1.wav".
    file = settings.previewDir() / pathFromUtf8(utf8(reviewed->path.stem()) + "_" + std::to_string(k + 1) + ".wav");
    place = places[static_cast<size_t>(k)];
    result = current;
    clip = *reviewed;
  }
  const session::PreviewResult preview = services.renderPreview(*result, *clip, place, file, 20.0);
  // A failed render is a failure even when it gives no reason: its file may not exist.
  if (!preview.ok) {
    emitEvent(Event::message, false, arg(tr("m_listen_failed"), {auditionError(preview.error)}), -1);
    return {};
  }
  // The length is cut to whole seconds, so 19.8 is announced as 19.
  const long long seconds = static_cast<long long>(std::trunc(preview.length));
  emitEvent(Event::message, true, arg(tr("m_listen_hint"), {std::to_string(k + 1), std::to_string(seconds)}), -1);
  return file;
}

void AppCore::chooseCandidate(int row, int k) {
  std::string name;
  {
    Lock lock(mutex);
    State& s = *data;
    session::ClipRun* clip = reviewedClip(s, row);
    if (!clip) return;
    const session::SessionResult& result = s.runs[static_cast<size_t>(s.currentRecorder)].result;
    const std::vector<double> places = s.placesOf(result, static_cast<size_t>(row));
    if (k < 0 || static_cast<size_t>(k) >= places.size()) return;

    const ClipKey key{s.currentRecorder, static_cast<size_t>(row)};
    // Stored before the placement changes below. An entry already there is kept, so a later choice
    // does not overwrite the list.
    s.candidateCache.try_emplace(key, places);
    // The first correction's entry stays: a clip at 10 s, set to 40 s and then 41 s, still has 10
    // s stored for undo.
    s.undoStore.try_emplace(key, UndoEntry{clip->placement, clip->single});
    const double place = places[static_cast<size_t>(k)];
    sync::ClipPlacement& placement = clip->placement;
    // The place being left becomes the alternative only when the move is at least half a second.
    // From 100 s, choosing 130 s stores 100 s; choosing 100.3 s leaves the alternative as it was.
    if (placement.devicePosition && std::fabs(*placement.devicePosition - place) >= 0.5) {
      placement.alternativePosition = placement.devicePosition;
    }
    placement.devicePosition = place;
    placement.decision = sync::PlacementDecision::placed;
    placement.note = std::string(kChosenNote);
    // result refers to the run that holds this clip, so the row must be rebuilt after the
    // placement is changed.
    s.rows[static_cast<size_t>(row)] = s.rowAt(result, static_cast<size_t>(row), settings, noteFiles(result));
    name = clipName(*clip);
    ++s.handChanges;
    logInfo("session", "{}: chosen by ear at {:.3f} s", name, place);
  }
  // Events and the automatic save come after the lock is released; the name was copied out for the
  // message.
  emitEvent(Event::rowChanged, true, {}, row);
  emitEvent(Event::message, true, arg(tr("m_chosen"), {name}), -1);
  keepAutoSave();
}

void AppCore::nudgeClip(int row, double seconds) {
  double place = 0;
  {
    Lock lock(mutex);
    const session::ClipRun* clip = reviewedClip(*data, row);
    // A clip without a position has nothing to shift, and a zero step would change nothing.
    if (!clip || seconds == 0 || !clip->placement.devicePosition) return;
    // The sum goes on as text to setClipPosition, which keeps the undo entry, row, events and save
    // in one place.
    place = *clip->placement.devicePosition + seconds;
  }
  // As if the user typed the new position.
  setClipPosition(row, num(place, 6));
}

// False means the text was not a position or the row cannot be edited; only the first sends a
// message. True also covers a position that was already set.
bool AppCore::setClipPosition(int row, const std::string& text) {
  double place = 0;
  if (!parsePosition(text, place)) {
    emitEvent(Event::message, false, arg(tr("m_not_time"), {text}), -1);
    return false;
  }
  std::string name;
  {
    Lock lock(mutex);
    State& s = *data;
    session::ClipRun* clip = reviewedClip(s, row);
    if (!clip) return false;
    sync::ClipPlacement& placement = clip->placement;
    // An unchanged position returns before the undo entry, so it does not make the clip look
    // corrected or trigger a save.
    if (placement.devicePosition && std::fabs(*placement.devicePosition - place) < 1e-9) return true;

    // Must come before the edits below, since it copies the placement and the single flag that
    // they overwrite.
    s.undoStore.try_emplace(ClipKey{s.currentRecorder, static_cast<size_t>(row)}, UndoEntry{placement, clip->single});
    // An alternative within half a second of the current position is kept, so small nudges do not
    // wear it away. From 50 s, a step to 50.1 s stores 50 s; the next step to 50.2 s leaves 50 s
    // stored.
    if (placement.devicePosition && (!placement.alternativePosition ||
                                     std::fabs(*placement.alternativePosition - *placement.devicePosition) > 0.5)) {
      placement.alternativePosition = placement.devicePosition;
    }
    placement.devicePosition = place;
    placement.decision = sync::PlacementDecision::placed;
    // A typed position comes from neither a clock nor a measurement, so both marks are cleared.
    placement.byTime = false;
    placement.precision = sync::OffsetPrecision::none;
    placement.note = std::string(kMovedNote);
    clip->single = false;
    const session::SessionResult& result = s.runs[static_cast<size_t>(s.currentRecorder)].result;
    s.rows[static_cast<size_t>(row)] = s.rowAt(result, static_cast<size_t>(row), settings, noteFiles(result));
    name = clipName(*clip);
    ++s.handChanges;
    logInfo("session", "{}: moved by hand to {:.3f} s", name, place);
  }
  emitEvent(Event::rowChanged, true, {}, row);
  emitEvent(Event::message, true, arg(tr("m_moved"), {name}), -1);
  keepAutoSave();
  return true;
}

// No busy test is needed: start empties the runs in the same lock hold that sets busy, and so the
// answer is false during a run.
bool AppCore::canUndoMove(int row) const {
  Lock lock(mutex);
  const State& s = *data;
  if (row < 0 || s.runs.empty()) return false;
  const std::vector<session::ClipRun>& clips = s.runs[static_cast<size_t>(s.currentRecorder)].result.clips;
  if (static_cast<size_t>(row) >= clips.size()) return false;
  // The key includes the recorder, so the same row under another recorder has its own undo entry.
  return s.undoStore.count(ClipKey{s.currentRecorder, static_cast<size_t>(row)}) > 0;
}

void AppCore::undoMove(int row) {
  std::string name;
  {
    Lock lock(mutex);
    State& s = *data;
    session::ClipRun* clip = reviewedClip(s, row);
    if (!clip) return;
    // With nothing to restore, the call ends without events or a save.
    if (!s.restoreFound(static_cast<size_t>(row))) return;
    const session::SessionResult& result = s.runs[static_cast<size_t>(s.currentRecorder)].result;
    s.rows[static_cast<size_t>(row)] = s.rowAt(result, static_cast<size_t>(row), settings, noteFiles(result));
    name = clipName(*clip);
    // Undoing counts as one more change rather than taking one back, because the results differ
    // again from what they were.
    ++s.handChanges;
  }
  emitEvent(Event::rowChanged, true, {}, row);
  emitEvent(Event::message, true, arg(tr("m_undone"), {name}), -1);
  keepAutoSave();
}

// Restores the corrected clips of the current recorder's run and returns how many there were; zero
// also stands for a refusal.
int AppCore::autoAll() {
  int restored = 0;
  {
    Lock lock(mutex);
    State& s = *data;
    // Row 0 stands in for the whole run: it fails when busy, when there are no runs or clips, or
    // when rows and clips differ in number, which is what makes indexing both lists by i valid
    // below.
    if (!reviewedClip(s, 0)) return 0;
    session::SessionResult& result = s.runs[static_cast<size_t>(s.currentRecorder)].result;
    // Gathered once and reused for each restored row.
    const NoteFiles files = noteFiles(result);
    for (size_t i = 0; i < result.clips.size(); ++i) {
      if (!s.restoreFound(i)) continue;
      s.rows[i] = s.rowAt(result, i, settings, files);
      ++restored;
    }
    // The whole sweep counts as one change, however many clips it restored.
    if (restored > 0) ++s.handChanges;
  }
  if (restored > 0) {
    // One stateChanged covers the sweep instead of a rowChanged for each clip.
    emitEvent(Event::stateChanged, true, {}, -1);
    emitEvent(Event::message, true, arg(tr("m_auto_all"), {std::to_string(restored)}), -1);
    keepAutoSave();
  }
  return restored;
}

}  // namespace qvl::appcore
