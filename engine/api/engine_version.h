#pragma once

namespace qvl::api {

// The engine's version: qvl_version, the start-up log line and the update check.
inline constexpr char kEngineVersion[] = "0.4.1";

}  // namespace qvl::api
