/*
 * Builds the replies that carry the engine's state to a front end. Snapshot, texts, settings and
 * saved sessions become JSON trees without an "ok" member, while the rows are appended straight to
 * a string, with "ok" already inside and with commas, quotes and key order kept by hand. The
 * snapshot and rows replies each work on their own copy fetched from the core, so they are built
 * without its lock, and two replies asked for one after the other may show different moments.
 */
#include "api/state_replies.h"

#include <string>
#include <string_view>

#include "appcore/settings_fields.h"
#include "appcore/text_table.h"
#include "foundation/json_escape.h"
#include "foundation/utf8_path.h"

namespace qvl::api {
namespace {

using nlohmann::json;

json stringArray(const std::vector<std::string>& texts) {
  // Started as an array on purpose: a default-built value is null, so an empty list would
  // otherwise print as null instead of [].
  json array = json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

json deviceJson(const appcore::AppCore::Snapshot::DeviceLine& device) {
  // The library makes an object of a braced list when each element is a pair that starts with a
  // string; one element of another shape would turn the whole reply into an array.
  return {{"label", device.label},         {"kind", device.camera ? "camera" : "recorder"},
          {"fileCount", device.fileCount}, {"source", device.source},
          {"enabled", device.enabled},     {"summary", device.summary}};
}

// Writes one member and leaves a comma behind it, which appendRow relies on. The value is escaped
// but the key is not, so a key must be plain text without quotes or backslashes.
void appendString(std::string& out, std::string_view key, std::string_view value) {
  out += '"';
  out += key;
  out += "\":\"";
  appendJsonEscaped(out, value);
  out += "\",";
}

// Ends in a comma as appendString does, so the two can be mixed in any order.
void appendBool(std::string& out, std::string_view key, bool value) {
  out += '"';
  out += key;
  out += value ? "\":true," : "\":false,";
}

// Members in byte order of their keys, as every other reply prints them.
void appendRow(std::string& out, const appcore::ResultRow& row) {
  out += '{';
  appendString(out, "alternative", row.alternative);
  // The index is written as a bare number, so it gets no quotes and no escaping.
  out += "\"autoIndex\":";
  out += std::to_string(row.autoIndex);
  out += ',';
  appendString(out, "camera", row.camera);
  out += "\"candidates\":[";
  // Here the comma goes before each element except the first, so no candidates give [] and two
  // give ["a","b"].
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
  // The member before has left a trailing comma, and the closing brace overwrites it:
  // "precision":"x", becomes "precision":"x"}. Whatever member comes last must therefore end in a
  // comma, or its own last character is lost.
  out.back() = '}';
}

}  // namespace

json snapshotReply(const appcore::AppCore& core) {
  const appcore::AppCore::Snapshot snap = core.snapshot();
  const appcore::RowCounts& counts = snap.counts;
  json devices = json::array();
  for (const appcore::AppCore::Snapshot::DeviceLine& device : snap.devices) devices.push_back(deviceJson(device));
  return {
      {"state", snap.state},
      {"busy", snap.busy},
      {"hasResult", snap.hasResult},
      {"canStart", snap.canStart},
      {"progress", snap.progress},
      {"progressText", snap.progressText},
      {"timeText", snap.timeText},
      {"recorders", stringArray(snap.recorders)},
      {"currentRecorder", snap.currentRecorder},
      {"counts",
       {{"total", counts.total}, {"placed", counts.placed}, {"review", counts.review}, {"notFound", counts.notFound}}},
      {"warnings", stringArray(snap.warnings)},
      {"sessionName", snap.sessionName},
      {"frameRate", snap.frameRate},
      {"parkUnsynced", snap.parkUnsynced},
      {"camerasOnly", snap.camerasOnly},
      {"title", snap.title},
      {"named", snap.named},
      {"hasAutoSave", snap.hasAutoSave},
      {"unsavedEdits", snap.unsavedEdits},
      {"handEdits", snap.handEdits},
      {"dataFolderInUse", snap.dataFolderInUse},
      {"devices", std::move(devices)},
      {"cameraCount", snap.cameraCount},
      {"recorderCount", snap.recorderCount},
      {"totalFiles", snap.totalFiles},
  };
}

std::string rowsReplyText(const appcore::AppCore& core) {
  const std::vector<appcore::ResultRow> rows = core.rows();
  std::string out;
  // An estimate that spares repeated growth: 3 rows reserve 32 + 3 * 320 = 992 bytes. Longer rows
  // still fit, since the string grows as needed.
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
  json reply = appcore::settingsObject(settings.values);
  // Set after settingsObject has filled the reply, so that this value is the one that stays. The
  // key is looked up from the field itself, which keeps its spelling in one place.
  reply[appcore::settingsKey(&appcore::SettingsValues::exportName)] = settings.exportName();  // the default filled in
  reply["maxThreads"] = settings.maxThreads();
  reply["autoThreads"] = settings.autoThreads();
  reply["cacheDir"] = appcore::utf8(settings.cacheDir());
  reply["logDir"] = appcore::utf8(settings.logDir());
  reply["sessionsDir"] = appcore::utf8(settings.sessionsDir());
  // The casts fix the integer types the library stores, whatever types cacheInfo returns on a
  // platform.
  reply["cacheBytes"] = static_cast<uint64_t>(cacheBytes);
  reply["cacheFiles"] = static_cast<int64_t>(cacheFiles);
  return reply;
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
