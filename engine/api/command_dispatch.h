#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "api/command_table.h"

namespace qvl::api {

// The reply object of one command: the handler's object (or {"value": result}) with "ok": true,
// or {"ok": false, "error": message}, whatever the handler throws. `table` gives the command
// table, built on first use. Only a failed allocation of the error reply itself escapes.
nlohmann::json commandReply(appcore::AppCore* core, const char* name, const char* argsJson,
                            const HandlerTable& (*table)());

// The reply text of one command of the engine's own table, as `qvl_app_command` returns it.
std::string commandText(appcore::AppCore* core, const char* name, const char* argsJson);

}  // namespace qvl::api
