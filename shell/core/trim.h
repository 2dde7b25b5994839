#pragma once

#include <QString>

namespace qvl::shell {

// The text without the spaces (Unicode space separators) and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

}  // namespace qvl::shell
