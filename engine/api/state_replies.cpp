#include "api/state_replies.h"

#include <string>
#include <vector>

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

}  // namespace qvl::api
