/*
 * Looks a key up through member, which gives null for a missing key or a value that is no object,
 * and then checks the type before converting, so that no conversion can throw.
 */
#include "appcore/json_fields.h"

namespace qvl::appcore {
namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string readString(const nlohmann::json& object, const char* key, std::string fallback) {
  const nlohmann::json* value = member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::move(fallback);
}

std::string readBoundedString(const nlohmann::json& object, const char* key, size_t maxBytes, std::string fallback) {
  const nlohmann::json* value = member(object, key);
  // The size is checked by reference, before the text is copied. It counts bytes, not characters:
  // with maxBytes 4, "abcd" is kept and "abcde" gives the fallback.
  if (!value || !value->is_string() || value->get_ref<const std::string&>().size() > maxBytes) return fallback;
  return value->get<std::string>();
}

bool readBool(const nlohmann::json& object, const char* key, bool fallback) {
  const nlohmann::json* value = member(object, key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<double> readNumber(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = member(object, key);
  if (!value) return std::nullopt;
  // A JSON boolean does not count as a number, so without this line true would give no value.
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_number()) return value->get<double>();
  return std::nullopt;
}

}  // namespace qvl::appcore
