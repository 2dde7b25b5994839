#pragma once

// The reply objects that carry the engine's whole visible state: snapshot, rows, texts, settings
// and saved sessions. Every member is always present.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "appcore/app_core.h"

namespace qvl::api {

nlohmann::json snapshotReply(const appcore::AppCore& core);
// The whole "rows" reply, written straight as text: a tree of thousands of rows costs more to
// build, free and print than a front end can wait for after every event of a run.
std::string rowsReplyText(const appcore::AppCore& core);
nlohmann::json textsReply();
// Reads the cache size first (a walk of the cache folder), then the values.
nlohmann::json settingsJson(const appcore::Settings& settings);
nlohmann::json savedSessionsReply(const std::vector<appcore::AppCore::SavedSession>& sessions);

}  // namespace qvl::api
