#include "api/command_table.h"

#include <stdexcept>
#include <type_traits>
#include <vector>

#include "api/argument_readers.h"
#include "api/state_replies.h"
#include "api/update_check.h"
#include "appcore/settings_fields.h"
#include "appcore/text_table.h"
#include "foundation/utf8_path.h"
#include "media/probe/media_probe.h"

namespace qvl::api {
namespace {

using appcore::AppCore;
using nlohmann::json;

const json kEmpty = json::object();

// The stored values with every member the arguments hold readably replaced; "lastExport" is the
// export's to set.
appcore::SettingsValues mergedSettings(const appcore::Settings& settings, const json& args) {
  appcore::SettingsValues v = settings.values;
  appcore::forEachSettingsField(
      v, [&](const char* key, auto& value) { value = arg_<std::decay_t<decltype(value)>>(args, key, value); });
  v.lastExport = settings.values.lastExport;
  // Sending the default template back stores "", so the template keeps following the language.
  constexpr const char* nameKey = appcore::settingsKey(&appcore::SettingsValues::exportName);
  if (args.is_object() && args.contains(nameKey)) {
    const std::string name = arg_<std::string>(args, nameKey, "");
    v.exportName = name == settings.defaultExportName() ? std::string() : name;
  }
  return v;
}

std::vector<std::filesystem::path> pathList(const json& args) {
  std::vector<std::filesystem::path> paths;
  const auto it = args.is_object() ? args.find("paths") : args.end();
  if (it == args.end() || !it->is_array()) return paths;
  for (const json& entry : *it) {
    if (entry.is_string()) paths.push_back(appcore::pathFromUtf8(entry.get<std::string>()));
  }
  return paths;
}

// A text the settings cannot keep is the caller's error: the reply names it and nothing changes.
void refuseText(const std::string& why) {
  if (!why.empty()) throw std::length_error(why);
}

// "rememberFile" and "rememberFolder": the panel kind's path kept in the settings, or the reason
// it cannot be.
json rememberPath(AppCore& core, const json& args,
                  void (AppCore::*remember)(const std::string&, const std::filesystem::path&)) {
  const std::string kind = arg_<std::string>(args, "kind", "");
  const std::filesystem::path path = pathArg(args);
  refuseText(core.settings.unrememberable(kind, path));
  (core.*remember)(kind, path);
  return kEmpty;
}

// "clearDevices": whether the command did its work, and when it did not because the results hold
// hand edits, how many, for the question the front end asks before sending it again.
json gatedByHandEdits(const AppCore& core, const char* doneKey, bool replace, bool done) {
  json reply{{doneKey, done}};
  if (const int edits = core.handEdits(); !done && !replace && edits > 0) reply["handEdits"] = edits;
  return reply;
}

// A command a busy run refused: it changed nothing, and the reply says why.
json busyReply() { return {{"reason", "busy"}}; }

// The reply of a session command that does its work unless a run is busy.
json unlessBusy(bool done) { return done ? kEmpty : busyReply(); }

bool replaceArg(const json& args) { return arg_<bool>(args, "replaceHandEdits", false); }

HandlerTable buildTable() {
  HandlerTable t;

  // State and texts.
  t["snapshot"] = [](AppCore& core, const json&) -> json { return snapshotReply(core); };
  t["texts"] = [](AppCore&, const json&) -> json { return textsReply(); };
  t["settings"] = [](AppCore& core, const json&) -> json { return settingsJson(core.settings); };

  // Settings and remembered folders. Only this thread changes the settings, so they are read
  // here as they stand; the core takes its lock for the change, as the end of a run reads them.
  t["setSettings"] = [](AppCore& core, const json& args) -> json {
    const appcore::SettingsValues merged = mergedSettings(core.settings, args);
    refuseText(appcore::Settings::oversizedText(merged));
    core.setSettings(merged);
    return settingsJson(core.settings);
  };
  t["resetSettings"] = [](AppCore& core, const json&) -> json {
    core.resetSettings();
    return settingsJson(core.settings);
  };
  t["clearCache"] = [](AppCore& core, const json&) -> json {
    const auto [bytes, files] = core.settings.clearCache();
    return {{"bytes", static_cast<uint64_t>(bytes)}, {"files", static_cast<int64_t>(files)}};
  };
  t["lastFolder"] = [](AppCore& core, const json& args) -> json {
    return {{"path", appcore::utf8(core.settings.lastFolder(arg_<std::string>(args, "kind", "")))}};
  };
  t["rememberFile"] = [](AppCore& core, const json& args) -> json {
    return rememberPath(core, args, &AppCore::rememberFile);
  };
  t["rememberFolder"] = [](AppCore& core, const json& args) -> json {
    return rememberPath(core, args, &AppCore::rememberFolder);
  };

  // Devices.
  t["addPaths"] = [](AppCore& core, const json& args) -> json {
    core.addPaths(arg_<std::string>(args, "kind", "auto"), pathList(args));
    return kEmpty;
  };
  t["removeDevice"] = [](AppCore& core, const json& args) -> json {
    core.removeDevice(indexArg(args));
    return kEmpty;
  };
  t["setDeviceEnabled"] = [](AppCore& core, const json& args) -> json {
    core.setDeviceEnabled(indexArg(args), arg_<bool>(args, "on", true));
    return kEmpty;
  };
  t["renameDevice"] = [](AppCore& core, const json& args) -> json {
    const std::string label = arg_<std::string>(args, "label", "");
    refuseText(appcore::Settings::oversizedText("label", label));
    return {{"renamed", core.renameDevice(indexArg(args), label)}};
  };
  t["deviceFiles"] = [](AppCore& core, const json& args) -> json {
    json files = json::array();
    for (const auto& file : core.deviceFiles(indexArg(args))) files.push_back(appcore::utf8(file));
    return {{"files", std::move(files)}};
  };
  t["clearDevices"] = [](AppCore& core, const json& args) -> json {
    return gatedByHandEdits(core, "cleared", replaceArg(args), core.clearDevices(replaceArg(args)));
  };

  // Editor timelines.
  t["importXmlAsDevices"] = [](AppCore& core, const json& args) -> json {
    core.importXmlAsDevices(pathArg(args));
    return kEmpty;
  };
  t["importXml"] = [](AppCore& core, const json& args) -> json { return unlessBusy(core.importXml(pathArg(args))); };

  // Run.
  t["start"] = [](AppCore& core, const json& args) -> json {
    const appcore::StartOutcome outcome = core.start(replaceArg(args));
    json reply{{"started", outcome == appcore::StartOutcome::started}};
    // Only hand edits ask the question: a start without sources, or while a run is busy, is no
    // question of replacing anything.
    if (outcome == appcore::StartOutcome::handEdits) reply["handEdits"] = core.handEdits();
    if (outcome == appcore::StartOutcome::busy) reply.update(busyReply());
    return reply;
  };
  t["cancel"] = [](AppCore& core, const json&) -> json {
    core.cancel();
    return kEmpty;
  };
  t["setCurrentRecorder"] = [](AppCore& core, const json& args) -> json {
    core.setCurrentRecorder(arg_<int32_t>(args, "index", 0));
    return kEmpty;
  };
  t["setFrameRate"] = [](AppCore& core, const json& args) -> json {
    core.setFrameRate(arg_<double>(args, "fps", 25.0));
    return kEmpty;
  };
  t["setParkUnsynced"] = [](AppCore& core, const json& args) -> json {
    core.setParkUnsynced(arg_<bool>(args, "on", true));
    return kEmpty;
  };

  // Review of results.
  t["renderCandidate"] = [](AppCore& core, const json& args) -> json {
    const auto path = core.renderCandidate(arg_<int32_t>(args, "row", -1), arg_<int32_t>(args, "k", -1));
    return {{"path", appcore::utf8(path)}};
  };
  t["chooseCandidate"] = [](AppCore& core, const json& args) -> json {
    core.chooseCandidate(arg_<int32_t>(args, "row", -1), arg_<int32_t>(args, "k", -1));
    return kEmpty;
  };
  t["nudgeClip"] = [](AppCore& core, const json& args) -> json {
    core.nudgeClip(arg_<int32_t>(args, "row", -1), arg_<double>(args, "seconds", 0.0));
    return kEmpty;
  };
  t["setClipPosition"] = [](AppCore& core, const json& args) -> json {
    return {{"accepted", core.setClipPosition(arg_<int32_t>(args, "row", -1), arg_<std::string>(args, "text", ""))}};
  };
  t["canUndoMove"] = [](AppCore& core, const json& args) -> json {
    return {{"can", core.canUndoMove(arg_<int32_t>(args, "row", -1))}};
  };
  t["autoAll"] = [](AppCore& core, const json&) -> json { return {{"count", core.autoAll()}}; };
  t["undoMove"] = [](AppCore& core, const json& args) -> json {
    core.undoMove(arg_<int32_t>(args, "row", -1));
    return kEmpty;
  };

  // Export.
  t["exportTo"] = [](AppCore& core, const json& args) -> json {
    const appcore::WriteOutcome outcome = core.exportTo(arg_<std::string>(args, "format", "fcpxml"), pathArg(args));
    json reply{{"written", outcome == appcore::WriteOutcome::written},
               {"openAfter", core.settings.values.openAfterExport}};
    if (outcome == appcore::WriteOutcome::busy) reply.update(busyReply());
    return reply;
  };
  t["saveTable"] = [](AppCore& core, const json& args) -> json {
    const appcore::WriteOutcome outcome = core.saveTable(pathArg(args));
    json reply{{"written", outcome == appcore::WriteOutcome::written}};
    if (outcome == appcore::WriteOutcome::busy) reply.update(busyReply());
    return reply;
  };
  t["suggestedExportName"] = [](AppCore& core, const json& args) -> json {
    return {{"name", core.suggestedExportName(arg_<std::string>(args, "format", "fcpxml"))}};
  };
  t["exportFolder"] = [](AppCore& core, const json&) -> json { return {{"path", appcore::utf8(core.exportFolder())}}; };

  // Sessions.
  t["newSession"] = [](AppCore& core, const json& args) -> json {
    const std::string title = arg_<std::string>(args, "title", "");
    refuseText(appcore::Settings::oversizedText("title", title));
    return unlessBusy(core.newSession(title));
  };
  t["save"] = [](AppCore& core, const json&) -> json {
    // Why nothing was written, so the front end asks for a name only when the session has none.
    switch (core.save()) {
      case appcore::SaveOutcome::saved:
        return {{"saved", true}};
      case appcore::SaveOutcome::untitled:
        return {{"saved", false}, {"reason", "untitled"}};
      case appcore::SaveOutcome::busy:
        return {{"saved", false}, {"reason", "busy"}};
      case appcore::SaveOutcome::failed:
        break;
    }
    return {{"saved", false}, {"reason", "failed"}};
  };
  t["saveAs"] = [](AppCore& core, const json& args) -> json {
    const std::string title = arg_<std::string>(args, "title", "");
    refuseText(appcore::Settings::oversizedText("title", title));
    const appcore::SaveOutcome outcome = core.saveAs(title);
    json reply{{"saved", outcome == appcore::SaveOutcome::saved}};
    if (outcome == appcore::SaveOutcome::busy) reply.update(busyReply());
    return reply;
  };
  t["sessionExists"] = [](AppCore& core, const json& args) -> json {
    return {{"exists", core.sessionExists(arg_<std::string>(args, "title", ""))}};
  };
  t["savedSessions"] = [](AppCore& core, const json&) -> json { return savedSessionsReply(core.savedSessions()); };
  t["saveSession"] = [](AppCore& core, const json& args) -> json {
    return unlessBusy(core.saveSession(pathArg(args)) != appcore::SaveOutcome::busy);
  };
  t["openSession"] = [](AppCore& core, const json& args) -> json {
    return unlessBusy(core.openSession(pathArg(args)));
  };
  t["restoreAutoSave"] = [](AppCore& core, const json&) -> json { return unlessBusy(core.restoreAutoSave()); };
  t["reset"] = [](AppCore& core, const json&) -> json { return unlessBusy(core.reset()); };

  // Update check and back end.
  t["updateRequest"] = [](AppCore&, const json&) -> json { return updateRequestReply(); };
  t["updateResponse"] = [](AppCore&, const json& args) -> json {
    return updateResponseReply(arg_<int32_t>(args, "status", 0), arg_<std::string>(args, "body", ""));
  };
  t["mediaBackend"] = [](AppCore&, const json&) -> json { return {{"name", media::MediaProbe::ffmpegVersion()}}; };
  return t;
}

}  // namespace

const HandlerTable& handlers() {
  static const HandlerTable table = buildTable();
  return table;
}

}  // namespace qvl::api
