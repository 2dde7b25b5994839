#pragma once

#include <filesystem>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvl::shell {

// A path's bytes as the text Qt uses for file names.
inline QString pathText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace qvl::shell
