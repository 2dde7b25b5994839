#pragma once

// The reply objects that carry the engine's visible state: rows, texts and settings. Every member
// is always present.

#include <nlohmann/json.hpp>

#include "appcore/app_core.h"

namespace qvl::api {

nlohmann::json rowsReply(const appcore::AppCore& core);
nlohmann::json textsReply();
// Reads the cache size first (a walk of the cache folder), then the values.
nlohmann::json settingsJson(const appcore::Settings& settings);

}  // namespace qvl::api
