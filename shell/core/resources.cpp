/*
 * Walks up from a folder, testing three places at each level, and returns the first existing one
 * as a cleaned path.
 */
#include "resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qvl::shell {

std::optional<QString> findResource(const QString& name, const QString& programFolder) {
  QDir folder(programFolder);
  for (int level = 0; level < 6; ++level) {
    for (const QString& candidate : {folder.filePath(QStringLiteral("docs/") + name), folder.filePath(name),
                                     folder.filePath(QStringLiteral("share/quorvel/docs/") + name)})
      if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
    // Fails at the root: from /opt/bin the walk ends after /opt/bin, /opt and /.
    if (!folder.cdUp()) break;
  }
  return std::nullopt;
}

std::optional<QString> resourcePath(const QString& name) {
  return findResource(name, QCoreApplication::applicationDirPath());
}

}  // namespace qvl::shell
