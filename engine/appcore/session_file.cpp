#include "appcore/session_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "appcore/json_fields.h"
#include "appcore/position_text.h"
#include "appcore/settings.h"
#include "appcore/text_table.h"
#include "foundation/logger.h"
#include "foundation/open_file.h"
#include "foundation/replace_file.h"
#include "foundation/utf8.h"
#include "foundation/utf8_path.h"
#include "session/review_candidates.h"

namespace qvl::appcore {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFormat = "Quorvel session";
constexpr int kVersion = 1;
constexpr double kDefaultFrameRate = 25;
// No recording, and no clock date in seconds since 1970, comes near this; anything beyond it
// (or not finite) would overflow the sample and microsecond arithmetic downstream.
constexpr double kMaxSeconds = 1e12;

// ---- writing -------------------------------------------------------------------------------

json optionalNumber(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

json pathTexts(const std::vector<fs::path>& paths) {
  json texts = json::array();
  for (const fs::path& path : paths) texts.push_back(utf8(path));
  return texts;
}

json deviceJson(const Device& device) {
  return {{"label", device.label},
          {"camera", device.camera},
          {"files", pathTexts(device.files)},
          {"source", device.source},
          {"enabled", device.enabled}};
}

json placementJson(const sync::ClipPlacement& p) {
  return {{"clip", p.clip},
          {"duration", p.durationSeconds},
          {"decision", static_cast<int>(p.decision)},
          {"position", optionalNumber(p.devicePosition)},
          {"byTime", p.byTime},
          {"referenceFile", p.referenceFile},
          {"offsetInFile", optionalNumber(p.offsetInFile)},
          {"pairStatus", static_cast<int>(p.pairStatus)},
          {"precision", static_cast<int>(p.precision)},
          {"uncertaintyMs", p.uncertaintyMs},
          {"confidence", p.confidence},
          {"timing", static_cast<int>(p.timing)},
          {"timingChangeMs", p.timingChangeMs},
          {"alternative", optionalNumber(p.alternativePosition)},
          {"note", p.note}};
}

json placesJson(const std::optional<std::vector<double>>& places) { return places ? json(*places) : json(nullptr); }

json reviewJson(const ClipReview& review) {
  return {{"places", placesJson(review.places)},
          {"placesAtChoice", placesJson(review.placesAtChoice)},
          {"automatic", review.automatic ? placementJson(*review.automatic) : json(nullptr)},
          {"automaticSingle", review.automaticSingle}};
}

json runJson(const SavedRun& run) {
  const session::SessionResult& r = run.result;
  json references = json::array();
  for (const session::ReferenceFile& f : r.references) {
    references.push_back({{"path", utf8(f.path)},
                          {"name", f.name},
                          {"duration", f.duration},
                          {"start", optionalNumber(f.start)},
                          {"arbitrationStart", f.arbitrationStart},
                          {"timeSource", f.timeSource}});
  }
  json clips = json::array();
  for (size_t i = 0; i < r.clips.size(); ++i) {
    const session::ClipRun& c = r.clips[i];
    clips.push_back({{"path", utf8(c.path)},
                     {"camera", c.label},
                     {"duration", c.duration},
                     {"soundGroup", c.soundGroup},
                     {"groupPosition", optionalNumber(c.groupPosition)},
                     {"storyUnit", c.storyUnit},
                     {"single", c.single},
                     {"placement", placementJson(c.placement)},
                     {"review", reviewJson(i < run.reviews.size() ? run.reviews[i] : ClipReview{})}});
  }
  json skipped = json::array();
  for (const session::SessionResult::Skipped& s : r.skipped)
    skipped.push_back({{"path", utf8(s.path)}, {"camera", s.label}, {"noAudio", s.noAudio}});
  return {{"label", run.label},        {"reference", std::move(references)},
          {"clips", std::move(clips)}, {"skipped", std::move(skipped)},
          {"failures", r.warnings},    {"clockStart", optionalNumber(r.timelineOrigin)}};
}

json documentJson(const SessionFileData& data) {
  json devices = json::array();
  for (const Device& device : data.devices) devices.push_back(deviceJson(device));
  json runs = json::array();
  for (const SavedRun& run : data.runs) runs.push_back(runJson(run));
  return {{"format", kFormat},
          {"version", kVersion},
          {"title", data.title},
          {"importedXml", utf8(data.importedXml)},
          {"currentRecorder", data.currentRecorder},
          {"frameRate", data.frameRate},
          {"parkUnsynced", data.parkUnsynced},
          {"devices", std::move(devices)},
          {"runs", std::move(runs)}};
}

constexpr const char* kBytesKey = "bytes";

bool isUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const int length = utf8SequenceLength(text, at);
    if (length <= 0) return false;
    at += static_cast<size_t>(length);
  }
  return true;
}

// A Linux file name may hold any bytes, and so may every text made from one (labels, sources,
// notes, failure lines). JSON text cannot carry such bytes, so a text that is not UTF-8 is stored
// as {"bytes": its bytes in hex} and read back byte for byte; UTF-8 text stays a plain string.
void storeForeignTextsAsBytes(json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (isUtf8(text)) return;
    std::string hex;
    hex.reserve(2 * text.size());
    for (const unsigned char byte : text) hex += fmt::format("{:02x}", byte);
    value = json{{kBytesKey, std::move(hex)}};
  } else if (value.is_structured()) {
    for (json& element : value) storeForeignTextsAsBytes(element);
  }
}

// The library's strict mode is the last check that every text in the document is UTF-8: a
// failure there fails the save, never the process.
std::optional<std::string> strictText(const json& document) {
  try {
    return document.dump(2, ' ', false, json::error_handler_t::strict);
  } catch (const json::type_error&) {
    return std::nullopt;
  }
}

// ---- reading -------------------------------------------------------------------------------

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<double> numberAt(const json& object, const char* key) {
  const json* value = member(object, key);
  return value && value->is_number() ? std::optional(value->get<double>()) : std::nullopt;
}

// A number or a boolean, the fraction dropped toward zero; the fallback outside the int range.
int intAt(const json& object, const char* key, int fallback) {
  const std::optional<double> value = readNumber(object, key);
  if (!value || !(*value > INT32_MIN - 1.0 && *value < INT32_MAX + 1.0)) return fallback;
  return static_cast<int>(*value);
}

// A number of seconds that a recording can have; nothing for anything else.
std::optional<double> secondsAt(const json& object, const char* key) {
  const std::optional<double> value = numberAt(object, key);
  return value && std::abs(*value) <= kMaxSeconds ? value : std::nullopt;
}

std::optional<double> millisecondsAt(const json& object, const char* key) {
  const std::optional<double> value = numberAt(object, key);
  return value && std::abs(*value) <= kMaxSeconds * 1000 ? value : std::nullopt;
}

// An enumeration stored as its number 0 … last: `fallback` when there is no number, `unknown` for
// a number the enumeration does not have.
template <typename Enum>
Enum enumAt(const json& object, const char* key, Enum fallback, int last, Enum unknown) {
  if (!readNumber(object, key)) return fallback;
  const int value = intAt(object, key, -1);
  return value >= 0 && value <= last ? static_cast<Enum>(value) : unknown;
}

// The elements of an array key. A missing key or null gives none, an object its member values
// and any other single value itself, the way the JSON library walks a value.
const json& elementsAt(const json& object, const char* key) {
  static const json kNone;
  const json* value = member(object, key);
  return value ? *value : kNone;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A string, or the stored bytes of a text that is not UTF-8; nothing for any other value.
std::optional<std::string> textOf(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  const json* hex = member(value, kBytesKey);
  if (!hex || !hex->is_string() || value.size() != 1) return std::nullopt;
  const std::string& digits = hex->get_ref<const std::string&>();
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string text;
  text.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = hexDigit(digits[i]), low = hexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    text += static_cast<char>(high * 16 + low);
  }
  return text;
}

std::string textAt(const json& object, const char* key, std::string fallback) {
  const json* value = member(object, key);
  std::optional<std::string> text = value ? textOf(*value) : std::nullopt;
  return text ? std::move(*text) : std::move(fallback);
}

std::vector<std::string> textsAt(const json& object, const char* key) {
  std::vector<std::string> texts;
  for (const json& element : elementsAt(object, key))
    if (std::optional<std::string> text = textOf(element)) texts.push_back(std::move(*text));
  return texts;
}

// Titles and labels are bounded as settings texts are: a longer one reads as missing, so one huge
// text cannot ride along in every reply.
std::string boundedText(const json& object, const char* key) {
  std::string text = textAt(object, key, "");
  return text.size() > Settings::kMaxTextBytes ? std::string() : text;
}

Device readDevice(const json& object) {
  Device device;
  device.label = boundedText(object, "label");
  device.camera = readBool(object, "camera", true);
  for (const std::string& file : textsAt(object, "files")) device.files.push_back(pathFromUtf8(file));
  device.source = textAt(object, "source", "");
  device.enabled = readBool(object, "enabled", true);
  return device;
}

sync::ClipPlacement readPlacement(const json& object) {
  using sync::OffsetPrecision, sync::PlacementDecision, sync::SyncStatus, sync::TimingKind;
  sync::ClipPlacement p;
  p.clip = textAt(object, "clip", "");
  p.durationSeconds = secondsAt(object, "duration").value_or(0);
  p.decision = enumAt(object, "decision", PlacementDecision::placed, 4, PlacementDecision::notFound);
  p.devicePosition = secondsAt(object, "position");
  p.byTime = readBool(object, "byTime", false);
  p.referenceFile = textAt(object, "referenceFile", "");
  p.offsetInFile = secondsAt(object, "offsetInFile");
  p.pairStatus = enumAt(object, "pairStatus", SyncStatus::noMatch, 6, SyncStatus::noMatch);
  p.precision = enumAt(object, "precision", OffsetPrecision::none, 2, OffsetPrecision::none);
  p.uncertaintyMs = millisecondsAt(object, "uncertaintyMs").value_or(0);
  p.confidence = numberAt(object, "confidence").value_or(0);
  p.timing = enumAt(object, "timing", TimingKind::unknown, 4, TimingKind::unknown);
  p.timingChangeMs = millisecondsAt(object, "timingChangeMs").value_or(0);
  p.alternativePosition = secondsAt(object, "alternative");
  p.note = textAt(object, "note", "");
  return p;
}

// What a run could offer one clip for review: places within the clip's reach of its recorder
// files, or one of the clip's own positions (a clock or an earlier hand may have put it outside),
// and no more of them than its run offers. A file cannot make a row offer, or an export use, a
// place no run gives, nor make every edit walk millions of them.
struct PlaceRule {
  const session::RecorderReach* reach = nullptr;
  double clipDuration = 0;
  std::vector<double> own;
  size_t most = 0;

  // `typed`: the place may be one the user typed, anywhere a position can be typed.
  bool allows(double place, bool typed) const {
    return reach->holds(place, clipDuration) || std::find(own.begin(), own.end(), place) != own.end() ||
           (typed && std::abs(place) <= kMaxPositionSeconds);
  }
};

PlaceRule placeRule(const session::SessionResult& run, const session::RecorderReach& reach,
                    const session::ClipRun& clip, const std::optional<sync::ClipPlacement>& automatic) {
  PlaceRule rule{&reach, clip.duration, {}, session::mostCandidates(run)};
  for (const sync::ClipPlacement* placement : {&clip.placement, automatic ? &*automatic : nullptr}) {
    if (!placement) continue;
    for (const std::optional<double>& own : {placement->devicePosition, placement->alternativePosition})
      if (own) rule.own.push_back(*own);
  }
  return rule;
}

// Whether `place` lies nearer than `distance` to one of `kept`.
bool near(const std::set<double>& kept, double place, double distance) {
  const auto above = kept.upper_bound(place - distance);
  return above != kept.end() && *above < place + distance;
}

// A list of places, with those the rule does not allow, those near an earlier one (the run offers
// no such repeats) and those beyond its count left out and counted in `dropped`. A list frozen at
// a choice may end with the clip's own place as the user had typed it, one place more, anywhere
// but on a place already listed.
std::optional<std::vector<double>> placesAt(const json& object, const char* key, const PlaceRule& rule,
                                            bool frozenAtChoice, size_t& dropped) {
  const json* value = member(object, key);
  if (!value || !value->is_array()) return std::nullopt;
  const size_t most = rule.most + (frozenAtChoice ? 1 : 0);
  std::vector<double> places;
  std::set<double> kept;
  for (size_t i = 0; i < value->size() && places.size() < most; ++i) {
    const json& element = (*value)[i];
    if (!element.is_number()) continue;
    const double place = element.get<double>();
    const bool typed = frozenAtChoice && i + 1 == value->size();
    if (std::abs(place) > kMaxSeconds || !rule.allows(place, typed)) continue;
    if (near(kept, place, typed ? kSamePlaceSeconds : session::kDistinctPlaceSeconds)) continue;
    places.push_back(place);
    kept.insert(place);
  }
  dropped += value->size() - places.size();
  return places;
}

// Files written before clips kept their review have no "review": every part of it is missing.
ClipReview readReview(const json& object, const session::SessionResult& run, const session::RecorderReach& reach,
                      const session::ClipRun& clip, size_t& dropped) {
  ClipReview review;
  const json* stored = member(object, "review");
  if (!stored || !stored->is_object()) return review;
  if (const json* automatic = member(*stored, "automatic"); automatic && automatic->is_object())
    review.automatic = readPlacement(*automatic);
  review.automaticSingle = readBool(*stored, "automaticSingle", false);
  const PlaceRule rule = placeRule(run, reach, clip, review.automatic);
  review.places = placesAt(*stored, "places", rule, false, dropped);
  review.placesAtChoice = placesAt(*stored, "placesAtChoice", rule, true, dropped);
  return review;
}

session::ClipRun readClip(const json& object) {
  session::ClipRun clip;
  clip.path = pathFromUtf8(textAt(object, "path", ""));
  clip.label = boundedText(object, "camera");
  clip.duration = secondsAt(object, "duration").value_or(0);
  clip.soundGroup = intAt(object, "soundGroup", -1);
  clip.groupPosition = secondsAt(object, "groupPosition");
  clip.storyUnit = intAt(object, "storyUnit", -1);
  clip.single = readBool(object, "single", false);
  // Without a placement object the clip stays not found (the fresh placement's decision).
  if (const json* placement = member(object, "placement"); placement && placement->is_object())
    clip.placement = readPlacement(*placement);
  return clip;
}

// The elements of a key that holds an array, none when it is missing or null; nothing when it
// holds anything else, which no writer of session files leaves.
const json* arrayAt(const json& object, const char* key) {
  static const json kNone = json::array();
  const json* value = member(object, key);
  if (!value) return &kNone;
  return value->is_array() ? value : nullptr;
}

// A run, or nothing when it, or one of its clips, is no object: a writer of session files never
// leaves such a run, and read with defaults it would show rows of nothing.
std::optional<SavedRun> readRun(const json& object, size_t& droppedPlaces) {
  if (!object.is_object()) return std::nullopt;
  SavedRun run;
  run.label = boundedText(object, "label");
  session::SessionResult& r = run.result;
  r.ok = true;
  r.timelineOrigin = secondsAt(object, "clockStart");
  for (const json& element : elementsAt(object, "reference")) {
    session::ReferenceFile file;
    file.path = pathFromUtf8(textAt(element, "path", ""));
    file.name = textAt(element, "name", "");
    file.duration = secondsAt(element, "duration").value_or(0);
    file.start = secondsAt(element, "start");
    file.arbitrationStart = secondsAt(element, "arbitrationStart").value_or(0);
    file.timeSource = textAt(element, "timeSource", "");
    r.references.push_back(std::move(file));
  }
  const json* clips = arrayAt(object, "clips");
  if (!clips) return std::nullopt;
  const session::RecorderReach reach = session::recorderReach(r);
  r.clips.reserve(clips->size());
  run.reviews.reserve(clips->size());
  for (const json& element : *clips) {
    if (!element.is_object()) return std::nullopt;
    r.clips.push_back(readClip(element));
    run.reviews.push_back(readReview(element, r, reach, r.clips.back(), droppedPlaces));
  }
  for (const json& element : elementsAt(object, "skipped")) {
    r.skipped.push_back({pathFromUtf8(textAt(element, "path", "")), boundedText(element, "camera"),
                         readBool(element, "noAudio", false)});
  }
  r.warnings = textsAt(object, "failures");
  return run;
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::nullopt_t notSession(std::string* error) {
  setError(error, tr("m_not_session"));
  return std::nullopt;
}

}  // namespace

std::string writeFailedText(const fs::path& file) {
  return file.empty() ? tr("m_no_file") : arg(tr("m_write_failed"), {utf8(file)});
}

bool writeSessionFile(const fs::path& path, const SessionFileData& data, std::string* error) {
  json document = documentJson(data);
  storeForeignTextsAsBytes(document);
  const std::optional<std::string> text = strictText(document);
  std::error_code ignored;  // a folder that cannot be made shows in the write that follows
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  if (!text || !replaceFileContents(path, *text)) {
    setError(error, writeFailedText(path));
    return false;
  }
  return true;
}

std::optional<SessionFileData> readSessionFile(const fs::path& path, std::string* error) {
  // A NUL byte would end the name the system sees and open some other file. Only a regular file
  // is read: a pipe would stall the caller, a folder fails its reads.
  const OpenFile::Result opened =
      path.native().find('\0') == std::string::npos ? OpenFile::open(path) : OpenFile::Result{};
  if (!opened.file) {
    setError(error, arg(tr("m_open_failed"), {utf8(path)}));
    return std::nullopt;
  }
  FileStream in(opened.file);
  const json root = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object() || readString(root, "format", "") != kFormat) return notSession(error);
  // Read as a number, not an int: a version too large for an int is still newer.
  if (readNumber(root, "version").value_or(0) >= kVersion + 1) {
    setError(error, tr("m_session_newer"));
    return std::nullopt;
  }

  SessionFileData data;
  data.importedXml = pathFromUtf8(textAt(root, "importedXml", ""));
  data.title = boundedText(root, "title");
  data.currentRecorder = intAt(root, "currentRecorder", 0);
  const double frameRate = numberAt(root, "frameRate").value_or(kDefaultFrameRate);
  data.frameRate = frameRate >= 1 && frameRate <= 240 ? frameRate : kDefaultFrameRate;
  data.parkUnsynced = readBool(root, "parkUnsynced", true);
  // A device that is no object is none a writer leaves; read with defaults it would add a
  // nameless camera.
  for (const json& element : elementsAt(root, "devices")) {
    if (!element.is_object()) return notSession(error);
    data.devices.push_back(readDevice(element));
  }
  const json* runs = arrayAt(root, "runs");
  if (!runs) return notSession(error);
  size_t droppedPlaces = 0;
  for (const json& element : *runs) {
    std::optional<SavedRun> run = readRun(element, droppedPlaces);
    if (!run) return notSession(error);
    data.runs.push_back(std::move(*run));
  }
  if (droppedPlaces > 0)
    logWarn("session", "{}: left out {} review places that no run could give", utf8(path), droppedPlaces);
  return data;
}

}  // namespace qvl::appcore
