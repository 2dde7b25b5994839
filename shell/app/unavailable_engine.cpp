#include "unavailable_engine.h"

namespace qvl::shell {

std::optional<std::string> UnavailableEngine::command(const std::string&, const std::string&) {
  return R"({"error":"no application","ok":false})";
}

}  // namespace qvl::shell
