#pragma once

#include <QString>
#include <QStringList>

namespace qvl::shell {

// Replaces "%1" … "%N" by the arguments, the highest number first, so "%12" is filled before "%1"
// could touch it.
QString fillTemplate(QString text, const QStringList& args);

}  // namespace qvl::shell
