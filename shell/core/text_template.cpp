#include "text_template.h"

namespace qvl::shell {

QString fillTemplate(QString text, const QStringList& args) {
  for (qsizetype i = args.size(); i >= 1; --i) text.replace(QLatin1Char('%') + QString::number(i), args[i - 1]);
  return text;
}

}  // namespace qvl::shell
