// The screens' commands of the bridge: each method names its command and its members once.
#include "core.h"

namespace qvl::shell {

using nlohmann::json;

namespace {

// A missing member, a value of another type such as 1 or "true", and a plain false all give false.
// The type is checked before get, which would throw on a mismatch.
bool isTrue(const json& reply, const char* key) {
  const auto it = reply.find(key);
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// None covers both a missing member and one that is not a string. An empty string still comes back
// as text, so callers can tell "" from no answer.
std::optional<QString> textMember(const json& reply, const char* key) {
  const auto it = reply.find(key);
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

Core::SaveAnswer Core::save() {
  const json reply = command("save");
  if (isTrue(reply, "saved")) return SaveAnswer::Saved;
  const std::optional<QString> reason = textMember(reply, "reason");
  // A reply without a reason gives an empty optional, which compares unequal to any text, so no
  // separate check is needed.
  if (reason == QLatin1String("busy")) return SaveAnswer::Busy;
  if (reason == QLatin1String("failed")) return SaveAnswer::Failed;
  // Whatever is neither saved nor one of the two known reasons ends here, an empty reply included.
  return SaveAnswer::Untitled;
}

// Sends no command: the wish is only noted in the flag, and the same text goes to append and
// setStatus.
void Core::saveAfterRun() {
  saveAfterRun_ = true;
  const QString text = t(QStringLiteral("m_save_after_run"));
  append(text, true);
  setStatus(text, true);
}

bool Core::sessionExists(const QString& title) {
  return isTrue(command("sessionExists", {{"title", title.toStdString()}}), "exists");
}

// Only the reason "busy" produces a message. Any other reply, also one without a reason, changes
// nothing and returns false, so callers can pass in whatever came back without testing it first.
bool Core::tellIfBusy(const json& reply) {
  if (textMember(reply, "reason") != QLatin1String("busy")) return false;
  const QString text = t(QStringLiteral("m_busy_session"));
  append(text, false);
  setStatus(text, false);
  return true;
}

void Core::saveAs(const QString& title) { tellIfBusy(command("saveAs", {{"title", title.toStdString()}})); }

void Core::newSession(const QString& title) { tellIfBusy(command("newSession", {{"title", title.toStdString()}})); }

void Core::openSession(const QString& path) { tellIfBusy(command("openSession", {{"path", path.toStdString()}})); }

void Core::restoreAutoSave() { tellIfBusy(command("restoreAutoSave")); }

void Core::setDeviceEnabled(int64_t index, bool on) { command("setDeviceEnabled", {{"index", index}, {"on", on}}); }

void Core::renameDevice(int64_t index, const QString& label) {
  command("renameDevice", {{"index", index}, {"label", label.toStdString()}});
}

void Core::removeDevice(int64_t index) { command("removeDevice", {{"index", index}}); }

// The member is sent only when true; otherwise the arguments are an empty object.
bool Core::clearDevices(bool replaceHandEdits) {
  const json reply = command("clearDevices", replaceHandEdits ? json{{"replaceHandEdits", true}} : json::object());
  // An engine that does not answer the question clears whatever the results hold.
  const auto cleared = reply.find("cleared");
  // The opposite default to isTrue: {} and {"cleared": "no"} both give true, and only a real false
  // gives false. The order matters, since get may run only on a found boolean.
  return cleared == reply.end() || !cleared->is_boolean() || cleared->get<bool>();
}

void Core::reset() { command("reset"); }

void Core::rememberFolder(const QString& kind, const QString& path) {
  command("rememberFolder", {{"kind", kind.toStdString()}, {"path", path.toStdString()}});
}

void Core::rememberFile(const QString& kind, const QString& path) {
  command("rememberFile", {{"kind", kind.toStdString()}, {"path", path.toStdString()}});
}

void Core::importXmlAsDevices(const QString& path) { command("importXmlAsDevices", {{"path", path.toStdString()}}); }

void Core::start(bool replaceHandEdits) {
  command("start", replaceHandEdits ? json{{"replaceHandEdits", true}} : json::object());
}

void Core::cancel() { command("cancel"); }

void Core::setCurrentRecorder(int index) { command("setCurrentRecorder", {{"index", index}}); }

void Core::autoAll() { command("autoAll"); }

void Core::chooseCandidate(int64_t row, int k) { command("chooseCandidate", {{"row", row}, {"k", k}}); }

void Core::undoMove(int64_t row) { command("undoMove", {{"row", row}}); }

void Core::nudgeClip(int64_t row, double seconds) { command("nudgeClip", {{"row", row}, {"seconds", seconds}}); }

// The text goes out as it was typed. True needs an explicit "accepted": true in the reply.
bool Core::setClipPosition(int64_t row, const QString& text) {
  return isTrue(command("setClipPosition", {{"row", row}, {"text", text.toStdString()}}), "accepted");
}

void Core::setFrameRate(double fps) { command("setFrameRate", {{"fps", fps}}); }

void Core::setParkUnsynced(bool on) { command("setParkUnsynced", {{"on", on}}); }

std::optional<QString> Core::suggestedExportName(const QString& format) {
  return textMember(command("suggestedExportName", {{"format", format.toStdString()}}), "name");
}

// An unusable reply becomes an empty string rather than none, so callers have to test for
// emptiness.
QString Core::exportFolder() { return textMember(command("exportFolder"), "path").value_or(QString()); }

std::optional<bool> Core::saveTable(const QString& path) {
  const json reply = command("saveTable", {{"path", path.toStdString()}});
  // Has to come before the "written" test: a busy reply would otherwise read as false, and the
  // caller could not tell a refusal the user has already been told about from a table that was not
  // written.
  if (tellIfBusy(reply)) return std::nullopt;
  return isTrue(reply, "written");
}

Core::ExportOutcome Core::exportTo(const QString& format, const QString& path) {
  // Cleared before the command goes out, so a note set while it runs is not wiped.
  setStatusNote({});
  const json reply = command("exportTo", {{"format", format.toStdString()}, {"path", path.toStdString()}});
  // The result is not needed here: unlike saveTable, a busy refusal has no value of its own in the
  // outcome, which is still read from the same reply.
  tellIfBusy(reply);
  return {isTrue(reply, "written"), textMember(reply, "openAfter")};
}

int64_t Core::clearCache() {
  const json reply = command("clearCache");
  const auto bytes = reply.find("bytes");
  // A missing member, or a number written with a fraction such as 12.0, counts as 0 bytes.
  return bytes != reply.end() && bytes->is_number_integer() ? bytes->get<int64_t>() : 0;
}

void Core::resetSettings() { command("resetSettings"); }

// The type of the member pointer picks the overload, and all four end in changeSetting. Text is
// converted to a UTF-8 std::string on the way, the form used for text in the commands above.
void Core::setSetting(QString AppSettings::*field, const QString& value) { changeSetting(field, value.toStdString()); }

void Core::setSetting(bool AppSettings::*field, bool value) { changeSetting(field, value); }

void Core::setSetting(int64_t AppSettings::*field, int64_t value) { changeSetting(field, value); }

void Core::setSetting(double AppSettings::*field, double value) { changeSetting(field, value); }

}  // namespace qvl::shell
