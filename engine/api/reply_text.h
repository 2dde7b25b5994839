#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qvl::api {

// A text as it may leave the engine, in a reply or an event: itself when it is valid UTF-8, else
// `repaired`, filled with the text whose invalid sequences (a file name read from disk, bytes of
// an imported file) are each replaced by U+FFFD.
const std::string& outgoingText(const std::string& text, std::string& repaired);

// The reply as the C interface hands it out: compact, keys in byte order, UTF-8 written as is,
// and every string value made an outgoing text.
std::string replyText(nlohmann::json reply);

}  // namespace qvl::api
