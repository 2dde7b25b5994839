#pragma once

#include <map>

#include <QString>
#include <QStringList>

namespace qvl::shell {

// Replaces "%1" … "%N" by the arguments, the highest number first, so "%12" is filled before "%1"
// could touch it.
QString fillTemplate(QString text, const QStringList& args);

// The text said again in another language: each line that one of `from`'s templates made is
// made anew by the same key's template of `to`, with the same arguments. Of several templates
// that fit a line, the one with the most words of its own wins; a line that none made stays.
QString retranslate(const QString& text, const std::map<QString, QString>& from, const std::map<QString, QString>& to);

}  // namespace qvl::shell
