// Export orchestration and the CSV report of the application core.

#include <optional>
#include <string>
#include <vector>

#include "appcore/app_core.h"
#include "appcore/export_notes.h"
#include "appcore/rows_csv.h"
#include "appcore/session_file.h"
#include "appcore/text_table.h"
#include "exporter/combined_export.h"
#include "exporter/fcpxml_writer.h"
#include "exporter/frame_duration.h"
#include "exporter/imported_export.h"
#include "exporter/premiere_xml_writer.h"
#include "foundation/logger.h"
#include "foundation/replace_file.h"
#include "foundation/utf8_path.h"

namespace qvl::appcore {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kProductName = "Quorvel";

}  // namespace

// Works in stages: copy the state under the lock, build an export session by one of two routes,
// turn it into XML, replace the target file, then remember the format. A busy core returns without
// an event; the other outcomes are told through Event::exported.
WriteOutcome AppCore::exportTo(const std::string& format, const std::filesystem::path& target) {
  // The export is built from copies taken under the lock, so that describing the media (seconds
  // for a long day) never holds it.
  std::vector<Run> runs;
  std::optional<session::ImportedTimeline> imported;
  size_t mainIndex = 0;
  double frameRate = 0;
  bool parkUnsynced = false;
  std::string title;
  unsigned workers = 1;
  bool nothing = false;
  {
    Lock lock(mutex);
    const State& state = *data;
    // Results being replaced are refused as busy, not told as missing.
    if (state.busy) return WriteOutcome::busy;
    // An imported timeline is enough by itself, so empty runs stop the export only when there is
    // no import either.
    nothing = !state.imported && state.runs.empty();
    if (!nothing) {
      imported = state.imported;
      // An imported timeline takes precedence, and its route does not read the runs, so they are
      // not copied.
      if (!imported) runs = state.runs;
      mainIndex = static_cast<size_t>(state.currentRecorder);
      frameRate = state.frameRate;
      parkUnsynced = state.parkUnsynced;
      title = std::string(kProductName) + " — " + sessionName();
      workers = static_cast<unsigned>(settings.workerThreads());
    }
  }
  if (nothing) {
    emitEvent(Event::exported, false, tr("m_nothing_to_export"), -1);
    return WriteOutcome::failed;
  }
  session::BuiltExport built;
  if (imported) {
    built = session::toExportSession(*imported, frameRate, services.describeMedia);
  } else {
    std::vector<session::RecorderRun> recorderRuns;
    // The entries point into the local runs vector, which must stay alive and unresized until
    // buildCombinedExport returns.
    for (const Run& run : runs) recorderRuns.push_back({run.label, &run.result});
    built = session::buildCombinedExport(recorderRuns, mainIndex, session::wholeFps(frameRate), title, parkUnsynced,
                                         {services.describeMedia, workers});
  }
  // Set after either route and from the frame rate as stored, while the combined builder was given
  // wholeFps of it.
  built.session.frameDuration = session::frameDurationForFps(frameRate);
  if (built.clips == 0) {
    emitEvent(Event::exported, false, tr("m_no_placed"), -1);
    return WriteOutcome::failed;
  }

  const std::string stem = utf8(target.stem());
  // The session takes the target's file name: "day1.xml" names it "day1". An empty stem keeps the
  // name the builder gave.
  if (!stem.empty()) built.session.name = stem;
  std::string xml;
  // The builder's messages come first and the writer's warnings are appended, so the user reads
  // them in that order.
  std::vector<std::string> notes = std::move(built.messages);
  int clips = 0;
  // Any format other than "premiere" is written as FCPXML.
  if (format == "premiere") {
    exporter::PremiereXmlResult written = exporter::writePremiereXml(built.session);
    xml = std::move(written.xml);
    notes.insert(notes.end(), written.warnings.begin(), written.warnings.end());
    clips = written.clips;
  } else {
    exporter::FcpxmlResult written =
        exporter::writeFcpxml(built.session, {kProductName, true, "", tr("n_unsynced_keyword")});
    xml = std::move(written.xml);
    notes.insert(notes.end(), written.warnings.begin(), written.warnings.end());
    clips = written.clips;
  }
  if (!replaceFileContents(target, xml)) {
    emitEvent(Event::exported, false, writeFailedText(target), -1);
    return WriteOutcome::failed;
  }

  logInfo("session", "exported {} ({} clips) to {}", format, clips, utf8(target));
  std::string text = arg(tr("m_exported"), {std::to_string(clips), utf8(target)});
  for (const std::string& note : notes) text += "\n" + translateExportNote(note);
  bool settingsSaved = true;
  // The first lock is long released, so it is taken again for the settings. A format outside these
  // two names is not remembered.
  if (format == "premiere" || format == "fcpxml") {
    Lock lock(mutex);
    if (settings.values.lastExport != format) {
      // The change is made on a copy, so setValues receives a complete set of values.
      SettingsValues next = settings.values;
      next.lastExport = format;
      settingsSaved = settings.setValues(next);
    }
  }
  // The export file is already in place, so a failed settings save is reported separately and the
  // outcome stays written.
  if (!settingsSaved) reportSettingsNotSaved();
  emitEvent(Event::exported, true, text, -1);
  return WriteOutcome::written;
}

// The rows are copied under the lock and written to disk after it is released. Success raises no
// event, so the caller has only the return value to go by; a failed write also sends a message.
WriteOutcome AppCore::saveTable(const std::filesystem::path& file) {
  std::vector<ResultRow> copied;
  {
    Lock lock(mutex);
    // A run has cleared the rows: its report would only hide an earlier one under a bare header.
    if (data->busy) return WriteOutcome::busy;
    copied = data->rows;
  }
  if (replaceFileContents(file, rowsCsv(copied))) return WriteOutcome::written;
  emitEvent(Event::message, false, writeFailedText(file), -1);
  return WriteOutcome::failed;
}

std::string AppCore::suggestedExportName(const std::string& format) const {
  Lock lock(mutex);
  const std::string name = sessionName();
  return settings.exportFileName(name.empty() ? kProductName : name, format);
}

std::filesystem::path AppCore::exportFolder() const {
  Lock lock(mutex);
  return pathFromUtf8(settings.values.exportFolder);
}

}  // namespace qvl::appcore
