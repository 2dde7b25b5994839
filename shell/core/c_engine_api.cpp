#include "c_engine_api.h"

namespace qvl::shell {

CEngineApi::~CEngineApi() { destroy(); }

bool CEngineApi::create(const std::string& dataDir, const std::optional<std::string>& docsDir) {
  app_ = qvl_app_create(dataDir.c_str(), docsDir ? docsDir->c_str() : nullptr);
  return app_ != nullptr;
}

void CEngineApi::destroy() {
  qvl_app_destroy(app_);
  app_ = nullptr;
}

void CEngineApi::setListener(qvl_listener callback, void* user) { qvl_app_set_listener(app_, callback, user); }

std::optional<std::string> CEngineApi::command(const std::string& name, const std::string& argsJson) {
  char* reply = qvl_app_command(app_, name.c_str(), argsJson.c_str());
  if (!reply) return std::nullopt;
  std::string text(reply);
  qvl_free(reply);
  return text;
}

std::string CEngineApi::version() { return qvl_version(); }

}  // namespace qvl::shell
