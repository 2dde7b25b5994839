#include "api/update_check.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "api/engine_version.h"
#include "appcore/text_table.h"
#include "foundation/logger.h"

namespace qvl::api {
namespace {

using nlohmann::json;

// The manifest's member as text: the fallback when absent; a member present but not a string
// (null included) makes the manifest unusable, and the error says which member it is.
std::string optionalText(const json& object, const char* key, std::string fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_string()) throw std::invalid_argument(std::string("the update manifest's \"") + key + "\" is not a text");
  return it->get<std::string>();
}

// The notes in the interface language, else the English ones, else "".
std::string releaseNotes(const json& manifest) {
  const auto notes = manifest.find("notes");
  if (notes == manifest.end() || !notes->is_object()) return {};
  const std::string english = optionalText(*notes, "en", "");
  return optionalText(*notes, appcore::language().c_str(), english);
}

}  // namespace

bool isWebAddress(std::string_view address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd != 4 && schemeEnd != 5) return false;
  std::string scheme(address.substr(0, schemeEnd));
  for (char& c : scheme) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (scheme != "http" && scheme != "https") return false;
  // No address holds a blank or a control byte; one that does is not handed to a browser.
  const auto control = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
  if (std::any_of(address.begin(), address.end(), control)) return false;
  std::string_view authority = address.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  return !authority.empty() && authority.front() != ':';  // a host before any port
}

std::vector<int64_t> versionNumbers(std::string_view version) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  std::vector<int64_t> numbers;
  int64_t current = 0;
  bool lastWasDigit = false;
  for (const char c : version) {
    if (c >= '0' && c <= '9') {
      const int digit = c - '0';
      current = current > (kMax - digit) / 10 ? kMax : current * 10 + digit;
      lastWasDigit = true;
    } else if (c == '.') {
      numbers.push_back(current);
      current = 0;
      lastWasDigit = false;
    } else {
      break;
    }
  }
  if (lastWasDigit || !numbers.empty()) numbers.push_back(current);
  return numbers;
}

int compareVersions(std::string_view a, std::string_view b) {
  const std::vector<int64_t> x = versionNumbers(a), y = versionNumbers(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const int64_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

json updateRequestReply() { return {{"url", kLatestUrl}, {"current", kEngineVersion}, {"enabled", true}}; }

json updateResponseReply(int status, const std::string& body) {
  const json manifest = json::parse(body, nullptr, /*allow_exceptions=*/false);
  json reply = {{"current", kEngineVersion}, {"available", false}};
  const auto version = manifest.is_object() ? manifest.find("version") : manifest.end();
  if (status != 200 || !manifest.is_object() || version == manifest.end() || !version->is_string()) {
    reply["message"] = appcore::tr("upd_err");
    return reply;
  }
  const std::string latest = version->get<std::string>();
  // "page" is read first, so a wrongly typed one fails even when "mac" is given.
  const std::string page = optionalText(manifest, "page", kDownloadPage);
  const std::string url = optionalText(manifest, "mac", page);
  reply["version"] = latest;
  if (compareVersions(latest, kEngineVersion) <= 0) {
    reply["message"] = appcore::arg(appcore::tr("upd_latest"), {kEngineVersion});
    return reply;
  }
  const std::string notes = releaseNotes(manifest);
  if (!isWebAddress(url)) {
    // Opening it would start whatever it names: a program, a local file, a script.
    logWarn("app", "update {} not offered: its download address is not a web address: {}", latest, url);
    // The connection worked: sending the user to check it would send them to the wrong thing.
    reply["message"] = appcore::tr("upd_bad");
    return reply;
  }
  reply["available"] = true;
  reply["url"] = url;
  reply["notes"] = notes;
  reply["message"] = appcore::arg(appcore::tr("upd_available"), {latest});
  return reply;
}

}  // namespace qvl::api
