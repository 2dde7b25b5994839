#pragma once

// The keys of the engine's settings object, each written once: the "settings" reply is read and
// "setSettings" is written by this table.

#include <cstdint>
#include <variant>

#include <QString>

#include "wire_models.h"

namespace qvl::shell {

using SettingsMember =
    std::variant<QString AppSettings::*, bool AppSettings::*, int64_t AppSettings::*, double AppSettings::*>;

struct SettingsField {
  const char* key;
  SettingsMember member;
};

// Every member of AppSettings, in the reply's order.
inline constexpr SettingsField kSettingsFields[] = {
    {"language", &AppSettings::language},         {"soundOnFinish", &AppSettings::soundOnFinish},
    {"soundOnClick", &AppSettings::soundOnClick}, {"notifyOnFinish", &AppSettings::notifyOnFinish},
    {"threads", &AppSettings::threads},           {"maxThreads", &AppSettings::maxThreads},
    {"autoThreads", &AppSettings::autoThreads},   {"positionFormat", &AppSettings::positionFormat},
    {"defaultFps", &AppSettings::defaultFps},     {"exportFolder", &AppSettings::exportFolder},
    {"exportName", &AppSettings::exportName},     {"openAfterExport", &AppSettings::openAfterExport},
    {"parkUnsynced", &AppSettings::parkUnsynced}, {"autoSave", &AppSettings::autoSave},
    {"checkUpdates", &AppSettings::checkUpdates}, {"lastExport", &AppSettings::lastExport},
    {"cacheDir", &AppSettings::cacheDir},         {"logDir", &AppSettings::logDir},
    {"sessionsDir", &AppSettings::sessionsDir},   {"cacheBytes", &AppSettings::cacheBytes},
    {"cacheFiles", &AppSettings::cacheFiles},
};

constexpr const char* settingsKey(SettingsMember member) {
  for (const SettingsField& field : kSettingsFields)
    if (field.member == member) return field.key;
  return nullptr;
}

}  // namespace qvl::shell
