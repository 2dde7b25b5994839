#pragma once

// Readers for one key of a JSON object from the engine's own files: a missing key, a null or a
// value of another type gives the fallback; nothing throws.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qvl::appcore {

std::string readString(const nlohmann::json& object, const char* key, std::string fallback);

bool readBool(const nlohmann::json& object, const char* key, bool fallback);

// Any JSON number, or a boolean as 1 or 0; no value for anything else.
std::optional<double> readNumber(const nlohmann::json& object, const char* key);

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF),
// as the JSON writer demands of every string it writes.
bool isValidUtf8(std::string_view text);

}  // namespace qvl::appcore
