#pragma once

// The keys of the stored settings, each written once: settings.json, the "settings" reply and
// "setSettings" name the members of SettingsValues by this table.

#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "appcore/settings.h"

namespace qvl::appcore {

using SettingsMember = std::variant<std::string SettingsValues::*, bool SettingsValues::*, int32_t SettingsValues::*,
                                    double SettingsValues::*>;

struct SettingsField {
  const char* key;
  SettingsMember member;
};

// Every member of SettingsValues, in the record's order.
inline constexpr SettingsField kSettingsFields[] = {
    {"language", &SettingsValues::language},         {"soundOnFinish", &SettingsValues::soundOnFinish},
    {"soundOnClick", &SettingsValues::soundOnClick}, {"notifyOnFinish", &SettingsValues::notifyOnFinish},
    {"threads", &SettingsValues::threads},           {"positionFormat", &SettingsValues::positionFormat},
    {"defaultFps", &SettingsValues::defaultFps},     {"exportFolder", &SettingsValues::exportFolder},
    {"exportName", &SettingsValues::exportName},     {"openAfterExport", &SettingsValues::openAfterExport},
    {"parkUnsynced", &SettingsValues::parkUnsynced}, {"autoSave", &SettingsValues::autoSave},
    {"lastExport", &SettingsValues::lastExport},     {"checkUpdates", &SettingsValues::checkUpdates},
};

constexpr const char* settingsKey(SettingsMember member) {
  for (const SettingsField& field : kSettingsFields)
    if (field.member == member) return field.key;
  return nullptr;
}

// Calls visit(key, value) for each member of `values` (a SettingsValues, const or not), in the
// table's order.
template <typename Values, typename Visit>
void forEachSettingsField(Values& values, Visit&& visit) {
  for (const SettingsField& field : kSettingsFields)
    std::visit([&](auto member) { visit(field.key, values.*member); }, field.member);
}

// Every value under its key.
nlohmann::json settingsObject(const SettingsValues& values);

}  // namespace qvl::appcore
