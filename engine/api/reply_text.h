#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qvl::api {

// The reply as the C interface hands it out: compact, keys in byte order, UTF-8 written as is,
// and every invalid UTF-8 sequence in a string value (a file name read from disk) as U+FFFD.
std::string replyText(nlohmann::json reply);

}  // namespace qvl::api
