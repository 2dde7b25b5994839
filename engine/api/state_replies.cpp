#include "api/state_replies.h"

#include <mutex>

#include "appcore/text_table.h"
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

json rowJson(const appcore::ResultRow& row) {
  return {{"fileName", row.fileName},   {"path", row.path},
          {"camera", row.camera},       {"decision", row.decision},
          {"category", row.category},   {"position", row.position},
          {"duration", row.duration},   {"note", row.note},
          {"alternative", row.alternative}, {"precision", row.precision},
          {"drift", row.drift},         {"candidates", stringArray(row.candidates)},
          {"chosen", row.chosen},       {"edited", row.edited},
          {"autoIndex", row.autoIndex}};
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

json rowsReply(const appcore::AppCore& core) {
  json rows = json::array();
  for (const appcore::ResultRow& row : core.rows()) rows.push_back(rowJson(row));
  return {{"rows", std::move(rows)}};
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
