/*
 * Converts single command arguments from JSON to C++ values, with the caller's default as the way
 * out. Text and booleans go to appcore's field readers, while the numeric readers find the value
 * through member and test its JSON type before converting it. No state is kept between calls.
 */
#include "api/argument_readers.h"

#include <cmath>
#include <limits>

#include "appcore/json_fields.h"
#include "foundation/utf8_path.h"

namespace qvl::api {
namespace {

using nlohmann::json;

// The pointer refers into args, so it must not outlive it. A key holding null still gives a
// pointer; the callers' type tests then reject it.
const json* member(const json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// A floating-point number truncated toward zero when the result lies in [low, high); converting
// one outside the target's range would be undefined.
template <typename T>
bool truncatedInRange(double value, double low, double high, T& out) {
  const double whole = std::trunc(value);
  if (!(whole >= low && whole < high)) return false;  // NaN fails too
  // Written only on success, so callers preload out with their default.
  out = static_cast<T>(whole);
  return true;
}

}  // namespace

template <>
std::string arg_<std::string>(const json& args, const char* key, std::string fallback) {
  return appcore::readString(args, key, std::move(fallback));
}

template <>
bool arg_<bool>(const json& args, const char* key, bool fallback) {
  return appcore::readBool(args, key, fallback);
}

template <>
int32_t arg_<int32_t>(const json& args, const char* key, int32_t fallback) {
  const json* value = member(args, key);
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_number_unsigned()) return static_cast<int32_t>(value->get<uint64_t>());
  if (value->is_number_integer()) return static_cast<int32_t>(value->get<int64_t>());
  int32_t result = fallback;
  // The range test follows truncation: 2147483647.9 gives 2147483647, while 2147483648.0 keeps the
  // fallback.
  if (value->is_number_float()) truncatedInRange(value->get<double>(), -2147483648.0, 2147483648.0, result);
  return result;
}

template <>
double arg_<double>(const json& args, const char* key, double fallback) {
  const json* value = member(args, key);
  return value && value->is_number() ? value->get<double>() : fallback;
}

size_t indexArg(const json& args) {
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  const json* value = member(args, "index");
  if (!value) return kNone;
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer()) return static_cast<size_t>(value->get<int64_t>());
  size_t result = kNone;
  // Tested before truncation, since -0.5 would truncate to -0.0, pass the range test and select
  // device 0.
  if (value->is_number_float() && value->get<double>() >= 0.0) {
    truncatedInRange(value->get<double>(), 0.0, 18446744073709551616.0, result);
  }
  return result;
}

std::filesystem::path pathArg(const json& args) { return appcore::pathFromUtf8(arg_<std::string>(args, "path", "")); }

}  // namespace qvl::api
