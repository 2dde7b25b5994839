#pragma once

// The seam between the shell and the engine's flat C interface: the real engine behind it in the
// application, a scripted fake in tests and in the screenshot tool.

#include <optional>
#include <string>

#include "api/quorvel.h"

namespace qvl::shell {

class EngineApi {
 public:
  virtual ~EngineApi() = default;
  // qvl_app_create; false when no engine could be made (commands then get "no application").
  virtual bool create(const std::string& dataDir, const std::optional<std::string>& docsDir) = 0;
  // qvl_app_destroy; events may still be raised while it waits for a run to stop.
  virtual void destroy() = 0;
  virtual void setListener(qvl_listener callback, void* user) = 0;
  // qvl_app_command with the reply copied and released; none for a null reply.
  virtual std::optional<std::string> command(const std::string& name, const std::string& argsJson) = 0;
  virtual std::string version() = 0;
};

}  // namespace qvl::shell
