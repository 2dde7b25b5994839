// Any command name with any argument text, on one live engine: every reply is a JSON object with
// a boolean "ok", and nothing crashes. The input is the name, a line feed, then the arguments.
// Paths in the arguments are moved into the engine's temporary data folder under their last name,
// so every file the engine reads or writes lies there.
#include <unistd.h>  // mkdtemp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "api/quorvel.h"
#include "foundation/logger.h"

namespace {

using nlohmann::json;

const std::filesystem::path& dataFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvl-fuzz-commands-XXXXXX").native();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

qvl_app* engine() {
  static qvl_app* app = [] {
    qvl::Logger::instance().setConsoleEnabled(false);
    qvl_app* created = qvl_app_create(dataFolder().c_str(), nullptr);
    if (!created) std::abort();
    return created;
  }();
  return app;
}

void confine(json& value) {
  if (!value.is_string()) return;
  const std::string name = std::filesystem::path(value.get<std::string>()).filename().native();
  value = (dataFolder() / ((name.empty() || name == "." || name == "..") ? "x" : name)).native();
}

// The argument text with every "path" and "paths" entry confined; as it was when nothing is.
std::string confinedArgs(const std::string& text) {
  json args = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!args.is_object() || (!args.contains("path") && !args.contains("paths"))) return text;
  if (args.contains("path")) confine(args["path"]);
  if (args.contains("paths") && args["paths"].is_array()) {
    for (json& entry : args["paths"]) confine(entry);
  }
  return args.dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string name = input.substr(0, split).c_str();  // up to a NUL, as C sees it
  const std::string args = split == std::string::npos ? std::string() : confinedArgs(input.substr(split + 1).c_str());

  char* reply = qvl_app_command(engine(), name.c_str(), args.c_str());
  if (!reply) std::abort();
  const json parsed = json::parse(reply, nullptr, /*allow_exceptions=*/false);
  qvl_free(reply);
  if (!parsed.is_object() || !parsed.contains("ok") || !parsed["ok"].is_boolean()) std::abort();
  return 0;
}
