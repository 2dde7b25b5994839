#include "api/command_dispatch.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "api/engine_handle.h"
#include "api/reply_text.h"
#include "api/state_replies.h"
#include "appcore/text_table.h"

namespace qvl::api {
namespace {

using nlohmann::json;

json errorReply(const std::string& message) { return {{"ok", false}, {"error", message}}; }

// The arguments as JSON. Text that cannot be read is refused in the user's language, with the
// byte where reading stopped; the parser's own message is for its developers.
json parsedArguments(const char* argsJson) {
  if (!argsJson || !*argsJson) return json::object();
  try {
    return json::parse(argsJson);
  } catch (const json::parse_error& error) {
    throw std::invalid_argument(appcore::arg(appcore::tr("m_bad_arguments"), {std::to_string(error.byte)}));
  } catch (const json::out_of_range&) {
    throw std::out_of_range(appcore::tr("m_arguments_number"));
  }
}

}  // namespace

json commandReply(appcore::AppCore* core, const char* name, const char* argsJson, const HandlerTable& (*table)()) {
  try {
    if (!core || !name) return errorReply("no application");
    const json args = parsedArguments(argsJson);
    const HandlerTable& handlers = table();
    const auto handler = handlers.find(std::string_view(name));
    if (handler == handlers.end()) return errorReply(std::string("unknown command ") + name);
    json reply = handler->second(*core, args);
    if (!reply.is_object()) reply = json{{"value", std::move(reply)}};
    reply["ok"] = true;
    return reply;
  } catch (const std::exception& e) {
    return errorReply(e.what());
  } catch (...) {
    return errorReply("unknown error");
  }
}

std::string commandText(appcore::AppCore* core, const char* name, const char* argsJson) {
  // "rows" takes no arguments; its reply is written straight as text (rowsReplyText). Broken
  // arguments are refused on the common road.
  const bool argumentsRead = !argsJson || !*argsJson || json::accept(argsJson);
  if (core && name && std::strcmp(name, "rows") == 0 && argumentsRead) {
    try {
      return rowsReplyText(*core);
    } catch (const std::exception& e) {
      return replyText(errorReply(e.what()));
    }
  }
  return replyText(commandReply(core, name, argsJson, handlers));
}

}  // namespace qvl::api

extern "C" char* qvl_app_command(qvl_app* app, const char* name, const char* argsJson) {
  std::string text;
  try {
    // Destroyed from the listener during the command, the handle is freed as the visit ends.
    const qvl::api::Visit visit(app, qvl::api::Entry::command);
    text = qvl::api::commandText(app ? app->core.get() : nullptr, name, argsJson);
  } catch (...) {
    // Only a failed allocation gets here; the fixed text needs none of its own.
    static constexpr char kFallback[] = R"({"error":"unknown error","ok":false})";
    char* block = static_cast<char*>(std::malloc(sizeof kFallback));
    if (block) std::memcpy(block, kFallback, sizeof kFallback);
    return block;
  }
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block) std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}
