/*
 * Turns epoch seconds into local date and time text; one language test picks both the locale and
 * the date pattern.
 */
#include "session_texts.h"

#include <QDateTime>
#include <QLocale>

namespace qvl::shell {

QString sessionDateText(int64_t secondsSince1970, const QString& language) {
  const bool ru = language == QLatin1String("ru");
  const QLocale locale(ru ? QLocale::Russian : QLocale::English, ru ? QLocale::Russia : QLocale::UnitedKingdom);
  const QDateTime moment = QDateTime::fromSecsSinceEpoch(secondsSince1970).toLocalTime();
  // The inner quotes keep "г." literal; in English, 5 March 2024 gives "5 Mar 2024".
  const QString date =
      locale.toString(moment.date(), ru ? QStringLiteral("d MMM yyyy 'г.'") : QStringLiteral("d MMM yyyy"));
  return date + QStringLiteral(", ") + locale.toString(moment.time(), QLocale::ShortFormat);
}

}  // namespace qvl::shell
