#pragma once

#include <cstdlib>
#include <filesystem>

namespace qvl::exporter::test {

// The editor maker's DTD lives beside the project, next to the real recordings, never committed;
// QVL_DTD_DIR points elsewhere (a worktree's build, for instance).
inline std::filesystem::path fcpxmlDtd() {
  const char* folder = std::getenv("QVL_DTD_DIR");
  const std::filesystem::path dir =
      folder ? std::filesystem::path(folder) : std::filesystem::path(QVL_REALDATA_DIR).parent_path() / "dtd";
  return dir / "FCPXMLv1_10.dtd";
}

}  // namespace qvl::exporter::test
