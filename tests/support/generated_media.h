#pragma once

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "support/test_paths.h"

namespace qvl::test {

// A long generated file in the build's fixture folder, made once by `make` (given a temporary
// path to write) and then shared by every test process; the rename makes it appear whole.
inline std::filesystem::path generatedMedia(const std::string& name,
                                            const std::function<void(const std::filesystem::path&)>& make) {
  const std::filesystem::path dir = fixture("generated");
  const std::filesystem::path path = dir / name;
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(dir);
  const std::filesystem::path tmp = dir / (".tmp." + std::to_string(::getpid()) + "." + name);
  make(tmp);
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return path;
}

}  // namespace qvl::test
