#pragma once

#include "core/engine_api.h"

namespace qvl::shell {

// The engine in a build without the engine's command library: no handle, and every command
// answered as the flat interface answers a missing handle.
class UnavailableEngine : public EngineApi {
 public:
  bool create(const std::string&, const std::optional<std::string>&) override { return false; }
  void destroy() override {}
  void setListener(qvl_listener, void*) override {}
  std::optional<std::string> command(const std::string&, const std::string&) override;
  std::string version() override { return {}; }
};

}  // namespace qvl::shell
