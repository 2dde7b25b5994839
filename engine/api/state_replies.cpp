#include "api/state_replies.h"

#include <mutex>
#include <string>
#include <string_view>

#include "appcore/text_table.h"
#include "foundation/json_escape.h"
#include "foundation/utf8_path.h"

namespace qvl::api {
namespace {

using nlohmann::json;

json stringArray(const std::vector<std::string>& texts) {
  json array = json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

json deviceJson(const appcore::Devices& devices, size_t index) {
  const appcore::Device& device = devices.list[index];
  return {{"label", device.label},
          {"kind", device.camera ? "camera" : "recorder"},
          {"fileCount", device.files.size()},
          {"source", device.source},
          {"enabled", device.enabled},
          {"summary", devices.summary(index)}};
}

void appendString(std::string& out, std::string_view key, std::string_view value) {
  out += '"';
  out += key;
  out += "\":\"";
  appendJsonEscaped(out, value);
  out += "\",";
}

void appendBool(std::string& out, std::string_view key, bool value) {
  out += '"';
  out += key;
  out += value ? "\":true," : "\":false,";
}

// Members in byte order of their keys, as every other reply prints them.
void appendRow(std::string& out, const appcore::ResultRow& row) {
  out += '{';
  appendString(out, "alternative", row.alternative);
  out += "\"autoIndex\":";
  out += std::to_string(row.autoIndex);
  out += ',';
  appendString(out, "camera", row.camera);
  out += "\"candidates\":[";
  for (size_t k = 0; k < row.candidates.size(); ++k) {
    if (k) out += ',';
    out += '"';
    appendJsonEscaped(out, row.candidates[k]);
    out += '"';
  }
  out += "],";
  appendString(out, "category", row.category);
  appendBool(out, "chosen", row.chosen);
  appendString(out, "decision", row.decision);
  appendString(out, "drift", row.drift);
  appendString(out, "duration", row.duration);
  appendBool(out, "edited", row.edited);
  appendString(out, "fileName", row.fileName);
  appendString(out, "note", row.note);
  appendString(out, "path", row.path);
  appendString(out, "position", row.position);
  appendString(out, "precision", row.precision);
  out.back() = '}';
}

}  // namespace

json snapshotReply(const appcore::AppCore& core) {
  const appcore::RowCounts counts = core.counts();
  json reply = {
      {"state", core.state()},
      {"busy", core.busy()},
      {"hasResult", core.hasResult()},
      {"canStart", core.canStart()},
      {"progress", core.progress()},
      {"progressText", core.progressText()},
      {"timeText", core.timeText()},
      {"recorders", stringArray(core.recorders())},
      {"currentRecorder", core.currentRecorder()},
      {"counts", {{"total", counts.total}, {"placed", counts.placed}, {"review", counts.review}, {"notFound", counts.notFound}}},
      {"warnings", stringArray(core.warnings())},
      {"sessionName", core.sessionName()},
      {"frameRate", core.frameRate()},
      {"parkUnsynced", core.parkUnsynced()},
      {"camerasOnly", core.camerasOnly()},
      {"title", core.title()},
      {"named", core.named()},
      {"hasAutoSave", core.hasAutoSave()},
      {"unsavedEdits", core.unsavedEdits()},
  };
  // The device list changes only on the front end's thread, which is this one; the lock keeps
  // the read ordered against a worker that reads it at the end of a run.
  std::lock_guard lock(core.mutex);
  json devices = json::array();
  for (size_t i = 0; i < core.devices.list.size(); ++i) devices.push_back(deviceJson(core.devices, i));
  reply["devices"] = std::move(devices);
  reply["cameraCount"] = core.devices.cameraCount();
  reply["recorderCount"] = core.devices.recorderCount();
  reply["totalFiles"] = core.devices.totalFiles();
  return reply;
}

std::string rowsReplyText(const appcore::AppCore& core) {
  const std::vector<appcore::ResultRow> rows = core.rows();
  std::string out;
  out.reserve(32 + rows.size() * 320);
  out += R"({"ok":true,"rows":[)";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    appendRow(out, rows[i]);
  }
  out += "]}";
  return out;
}

json textsReply() {
  json texts = json::object();
  for (auto& [key, text] : appcore::allTexts()) texts[key] = std::move(text);
  return {{"language", appcore::language()}, {"texts", std::move(texts)}};
}

json settingsJson(const appcore::Settings& settings) {
  const auto [cacheBytes, cacheFiles] = settings.cacheInfo();
  const appcore::SettingsValues& v = settings.values;
  return {{"language", v.language},
          {"soundOnFinish", v.soundOnFinish},
          {"soundOnClick", v.soundOnClick},
          {"notifyOnFinish", v.notifyOnFinish},
          {"threads", v.threads},
          {"maxThreads", settings.maxThreads()},
          {"autoThreads", settings.autoThreads()},
          {"positionFormat", v.positionFormat},
          {"defaultFps", v.defaultFps},
          {"exportFolder", v.exportFolder},
          {"exportName", settings.exportName()},
          {"openAfterExport", v.openAfterExport},
          {"parkUnsynced", v.parkUnsynced},
          {"autoSave", v.autoSave},
          {"checkUpdates", v.checkUpdates},
          {"lastExport", v.lastExport},
          {"cacheDir", appcore::utf8(settings.cacheDir())},
          {"logDir", appcore::utf8(settings.logDir())},
          {"sessionsDir", appcore::utf8(settings.sessionsDir())},
          {"cacheBytes", static_cast<uint64_t>(cacheBytes)},
          {"cacheFiles", static_cast<int64_t>(cacheFiles)}};
}

json savedSessionsReply(const std::vector<appcore::AppCore::SavedSession>& sessions) {
  json list = json::array();
  for (const appcore::AppCore::SavedSession& s : sessions) {
    list.push_back({{"title", s.title},
                    {"path", appcore::utf8(s.path)},
                    {"modified", s.modified},
                    {"devices", s.devices},
                    {"clips", s.clips}});
  }
  return {{"sessions", std::move(list)}};
}

}  // namespace qvl::api
