/*
 * Turns the settings values into one JSON object, walking the field table so that no key is
 * repeated here.
 */
#include "appcore/settings_fields.h"

#include <nlohmann/json.hpp>

namespace qvl::appcore {

nlohmann::json settingsObject(const SettingsValues& values) {
  nlohmann::json object = nlohmann::json::object();
  forEachSettingsField(values, [&](const char* key, const auto& value) { object[key] = value; });
  return object;
}

}  // namespace qvl::appcore
