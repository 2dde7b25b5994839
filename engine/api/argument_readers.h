#pragma once

// The readers that pick a command's arguments out of its JSON object. A value that is not an
// object, a missing key, a null, a value of another type or one out of the target's range gives
// the default; nothing throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace qvl::api {

// Instantiated for std::string (a string), bool (a boolean only), int32_t (a boolean as 0 or 1,
// an integer cut to its low 32 bits, a floating-point number in range truncated toward zero) and
// double (any number, not a boolean).
template <typename T>
T arg_(const nlohmann::json& args, const char* key, T fallback);
template <>
std::string arg_<std::string>(const nlohmann::json& args, const char* key, std::string fallback);
template <>
bool arg_<bool>(const nlohmann::json& args, const char* key, bool fallback);
template <>
int32_t arg_<int32_t>(const nlohmann::json& args, const char* key, int32_t fallback);
template <>
double arg_<double>(const nlohmann::json& args, const char* key, double fallback);

// The device index under "index": a boolean as 0 or 1, an integer taken as unsigned (so -1 wraps
// to the largest value), a floating-point number from 0 up to 2^64 truncated toward zero; else
// the largest value, which no list reaches.
size_t indexArg(const nlohmann::json& args);

// The path under "path", from its UTF-8 text; an empty path by default.
std::filesystem::path pathArg(const nlohmann::json& args);

}  // namespace qvl::api
