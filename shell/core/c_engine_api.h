#pragma once

// EngineApi over the engine's flat C functions.

#include "engine_api.h"

namespace qvl::shell {

class CEngineApi : public EngineApi {
 public:
  ~CEngineApi() override;
  bool create(const std::string& dataDir, const std::optional<std::string>& docsDir) override;
  void destroy() override;
  void setListener(qvl_listener callback, void* user) override;
  std::optional<std::string> command(const std::string& name, const std::string& argsJson) override;
  std::string version() override;

 private:
  qvl_app* app_ = nullptr;
};

}  // namespace qvl::shell
