#include "foundation/file_identity.h"

#include <system_error>

namespace qvl {

namespace fs = std::filesystem;

fs::path fileIdentity(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (!error && !resolved.empty()) return resolved;
  resolved = fs::absolute(path, error);
  return (error ? path : resolved).lexically_normal();
}

bool sameFile(const fs::path& a, const fs::path& b) {
  if (!a.empty() && !b.empty()) {
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    if (!error) return same;
  }
  return fileIdentity(a) == fileIdentity(b);
}

}  // namespace qvl
