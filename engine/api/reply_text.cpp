#include "api/reply_text.h"

#include <utility>

#include "foundation/utf8.h"

namespace qvl::api {
namespace {

using nlohmann::json;

// Keys are the engine's own ASCII names; only values can carry bytes from outside.
void repairStrings(json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    std::string repaired;
    if (&outgoingText(text, repaired) == &repaired) text = std::move(repaired);
  } else if (value.is_structured()) {
    for (json& element : value) repairStrings(element);
  }
}

}  // namespace

const std::string& outgoingText(const std::string& text, std::string& repaired) {
  if (isValidUtf8(text)) return text;
  repaired = validUtf8(text);
  return repaired;
}

std::string replyText(json reply) {
  repairStrings(reply);
  return reply.dump();
}

}  // namespace qvl::api
