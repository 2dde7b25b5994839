#include "api/reply_text.h"

#include <algorithm>

#include "foundation/utf8.h"

namespace qvl::api {
namespace {

using nlohmann::json;

// Keys are the engine's own ASCII names; only values can carry bytes from outside.
void repairStrings(json& value) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) text = validUtf8(text);
  } else if (value.is_structured()) {
    for (json& element : value) repairStrings(element);
  }
}

}  // namespace

std::string replyText(json reply) {
  repairStrings(reply);
  return reply.dump();
}

}  // namespace qvl::api
