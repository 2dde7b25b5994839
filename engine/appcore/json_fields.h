#pragma once

// Readers for one key of a JSON object from the engine's own files: a missing key, a null or a
// value of another type gives the fallback; nothing throws.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qvl::appcore {

std::string readString(const nlohmann::json& object, const char* key, std::string fallback);
// The same, with a text longer than `maxBytes` taken as the fallback.
std::string readBoundedString(const nlohmann::json& object, const char* key, size_t maxBytes, std::string fallback);

bool readBool(const nlohmann::json& object, const char* key, bool fallback);

// Any JSON number, or a boolean as 1 or 0; no value for anything else.
std::optional<double> readNumber(const nlohmann::json& object, const char* key);

}  // namespace qvl::appcore
