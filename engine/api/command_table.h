#pragma once

// The named commands of the C interface: each handler reads its arguments, calls one operation of
// the application core and returns its reply members.

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "appcore/app_core.h"

namespace qvl::api {

using Handler = nlohmann::json (*)(appcore::AppCore& core, const nlohmann::json& args);
using HandlerTable = std::map<std::string, Handler, std::less<>>;

// Built at the first call, thread-safely; never changed afterwards.
const HandlerTable& handlers();

}  // namespace qvl::api
