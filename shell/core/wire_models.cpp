/*
 * Turns the engine's JSON replies into the shell's records. A decode function wraps a JSON value
 * in a Reader, pulls members out by key into a default record, and hands both to finish, which
 * gives the record only if no read failed. Nested records and lists pass a decode function to the
 * Reader, so a failure inside an element fails the enclosing reply too. decodeTexts differs: it
 * uses the Reader to find its map, then checks and copies the entries itself.
 */
#include "wire_models.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "settings_fields.h"

namespace qvl::shell {
namespace {

using nlohmann::json;

// Each reader leaves `ok` false on a missing member or one of another JSON type; the record is
// then thrown away whole, so partial writes into it do not matter.
class Reader {
 public:
  // Keeps a reference, so the JSON value must outlive the Reader. A value that is not an object
  // fails at once.
  explicit Reader(const json& object) : object_(object), ok_(object.is_object()) {}
  bool ok() const { return ok_; }

  const json* member(const char* key) {
    // After the first failure every later read ends here, so the decoders can list their reads
    // without checking each one.
    if (!ok_) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end()) return fail();
    return &*it;
  }
  void text(const char* key, QString& out) {
    const json* v = member(key);
    if (!v) return;
    if (!v->is_string()) return void(fail());
    out = QString::fromStdString(v->get_ref<const std::string&>());
  }
  void flag(const char* key, bool& out) {
    const json* v = member(key);
    if (!v) return;
    if (!v->is_boolean()) return void(fail());  // 1 is not true
    out = v->get<bool>();
  }
  // Members that older engines do not send: their absence keeps the default.
  void optionalFlag(const char* key, bool& out) {
    // Only absence is forgiven: a member that is present with another type, null included, still
    // fails the record.
    if (ok_ && object_.contains(key)) flag(key, out);
  }
  void optionalInteger(const char* key, int64_t& out) {
    if (ok_ && object_.contains(key)) integer(key, out);
  }
  void integer(const char* key, int64_t& out) {
    const json* v = member(key);
    if (!v) return;
    const auto value = asInteger(*v);
    if (!value) return void(fail());
    out = *value;
  }
  void real(const char* key, double& out) {
    const json* v = member(key);
    if (!v) return;
    if (!v->is_number()) return void(fail());
    out = v->get<double>();
  }
  void texts(const char* key, QStringList& out) {
    const json* v = member(key);
    if (!v) return;
    if (!v->is_array()) return void(fail());
    out.clear();
    for (const json& e : *v) {
      if (!e.is_string()) return void(fail());
      out.push_back(QString::fromStdString(e.get_ref<const std::string&>()));
    }
  }
  // One name for four types, so that decodeSettings can let the member's type pick the JSON check.
  // The references allow no conversion: a settings member of a fifth type needs its own overload
  // before it compiles.
  void read(const char* key, QString& out) { text(key, out); }
  void read(const char* key, bool& out) { flag(key, out); }
  void read(const char* key, int64_t& out) { integer(key, out); }
  void read(const char* key, double& out) { real(key, out); }
  template <typename T, typename Decode>
  void list(const char* key, std::vector<T>& out, Decode decode) {
    const json* v = member(key);
    if (!v) return;
    if (!v->is_array()) return void(fail());
    out.clear();
    for (const json& e : *v) {
      auto item = decode(e);
      // The vector may be half filled at this point; finish keeps it from the caller.
      if (!item) return void(fail());
      out.push_back(std::move(*item));
    }
  }
  // Here out is replaced only once the nested record has decoded whole.
  template <typename T, typename Decode>
  void record(const char* key, T& out, Decode decode) {
    const json* v = member(key);
    if (!v) return;
    auto item = decode(*v);
    if (!item) return void(fail());
    out = std::move(*item);
  }

 private:
  // A number without a fractional part that fits 64 bits; 3.0 counts, 2.5 does not.
  static std::optional<int64_t> asInteger(const json& v) {
    // Asked first because the library counts unsigned numbers as integers too, and reading one
    // above the int64_t maximum as int64_t would wrap to a negative value.
    if (v.is_number_unsigned()) {
      const auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
      const double d = v.get<double>();
      // The bound is 2^63, which a double holds exactly, while the int64_t maximum, one less, it
      // cannot hold. So -2^63 is accepted and 2^63 refused; outside that range the cast below
      // would be undefined.
      if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
      return static_cast<int64_t>(d);
    }
    return std::nullopt;
  }
  // Returns null so that member() can fail in one statement; the typed readers discard the result.
  const json* fail() {
    ok_ = false;
    return nullptr;
  }

  const json& object_;
  bool ok_;
};

template <typename T>
std::optional<T> finish(const Reader& r, T value) {
  if (!r.ok()) return std::nullopt;
  return value;
}

std::optional<Counts> decodeCounts(const json& j) {
  Reader r(j);
  Counts c;
  r.integer("total", c.total);
  r.integer("placed", c.placed);
  r.integer("review", c.review);
  r.integer("notFound", c.notFound);
  return finish(r, c);
}

std::optional<DeviceInfo> decodeDevice(const json& j) {
  Reader r(j);
  DeviceInfo d;
  r.text("label", d.label);
  r.text("kind", d.kind);
  r.integer("fileCount", d.fileCount);
  r.text("source", d.source);
  r.flag("enabled", d.enabled);
  r.text("summary", d.summary);
  return finish(r, d);
}

std::optional<Row> decodeRow(const json& j) {
  Reader r(j);
  Row row;
  r.text("fileName", row.fileName);
  r.text("path", row.path);
  r.text("camera", row.camera);
  r.text("decision", row.decision);
  r.text("category", row.category);
  r.text("position", row.position);
  r.text("duration", row.duration);
  r.text("note", row.note);
  r.text("alternative", row.alternative);
  r.text("precision", row.precision);
  r.text("drift", row.drift);
  r.texts("candidates", row.candidates);
  r.flag("chosen", row.chosen);
  r.flag("edited", row.edited);
  r.integer("autoIndex", row.autoIndex);
  return finish(r, row);
}

std::optional<SavedSession> decodeSavedSession(const json& j) {
  Reader r(j);
  SavedSession s;
  r.text("title", s.title);
  r.text("path", s.path);
  r.integer("modified", s.modified);
  r.integer("devices", s.devices);
  r.integer("clips", s.clips);
  return finish(r, s);
}

}  // namespace

// Three members are read as optional and keep their defaults when absent. The others must be
// there, so a member added with a plain read makes replies from engines that do not send it fail
// whole.
std::optional<Snapshot> decodeSnapshot(const json& reply) {
  Reader r(reply);
  Snapshot s;
  r.text("state", s.state);
  r.flag("busy", s.busy);
  r.flag("hasResult", s.hasResult);
  r.flag("canStart", s.canStart);
  r.real("progress", s.progress);
  r.text("progressText", s.progressText);
  r.text("timeText", s.timeText);
  r.texts("recorders", s.recorders);
  r.integer("currentRecorder", s.currentRecorder);
  r.record("counts", s.counts, decodeCounts);
  r.texts("warnings", s.warnings);
  r.text("sessionName", s.sessionName);
  r.real("frameRate", s.frameRate);
  r.flag("parkUnsynced", s.parkUnsynced);
  r.flag("camerasOnly", s.camerasOnly);
  r.text("title", s.title);
  r.flag("named", s.named);
  r.flag("hasAutoSave", s.hasAutoSave);
  r.optionalFlag("unsavedEdits", s.unsavedEdits);
  r.optionalInteger("handEdits", s.handEdits);
  r.optionalFlag("dataFolderInUse", s.dataFolderInUse);
  r.list("devices", s.devices, decodeDevice);
  r.integer("cameraCount", s.cameraCount);
  r.integer("recorderCount", s.recorderCount);
  r.integer("totalFiles", s.totalFiles);
  return finish(r, std::move(s));
}

std::optional<AppSettings> decodeSettings(const json& reply) {
  Reader r(reply);
  AppSettings s;
  // field.member holds a pointer to a member of AppSettings, and visiting it calls the read
  // overload for that member's type. One missing or mistyped setting fails the whole record.
  for (const SettingsField& field : kSettingsFields)
    std::visit([&](auto member) { r.read(field.key, s.*member); }, field.member);
  return finish(r, std::move(s));
}

std::optional<std::vector<Row>> decodeRows(const json& reply) {
  Reader r(reply);
  std::vector<Row> rows;
  r.list("rows", rows, decodeRow);
  return finish(r, std::move(rows));
}

std::optional<TextMap> decodeTexts(const json& reply) {
  Reader r(reply);
  const json* texts = r.member("texts");
  // The pointer is null both when the reply is no object and when the key is missing, so ok() need
  // not be asked as well.
  if (!texts || !texts->is_object()) return std::nullopt;
  TextMap map;
  for (const auto& [key, value] : texts->items()) {
    if (!value.is_string()) return std::nullopt;
    map[QString::fromStdString(key)] = QString::fromStdString(value.get_ref<const std::string&>());
  }
  return map;
}

std::optional<std::vector<SavedSession>> decodeSavedSessions(const json& reply) {
  Reader r(reply);
  std::vector<SavedSession> sessions;
  r.list("sessions", sessions, decodeSavedSession);
  return finish(r, std::move(sessions));
}

}  // namespace qvl::shell
