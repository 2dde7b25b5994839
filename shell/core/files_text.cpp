/*
 * Picks the plural key for a count and words a file size, both by the interface language, with
 * Russian as the one special case.
 */
#include "files_text.h"

#include <QLocale>

namespace qvl::shell {

QString pluralKey(const QString& language, int64_t n, const QString& stem) {
  const char* form = "_many";
  if (language == QLatin1String("ru")) {
    // For example 1, 21 and 101 take _one and 22 takes _few, while 11 to 14 and 111 stay _many.
    const int64_t r10 = n % 10;
    const int64_t r100 = n % 100;
    if (r10 == 1 && r100 != 11)
      form = "_one";
    else if (r10 >= 2 && r10 <= 4 && (r100 < 12 || r100 > 14))
      form = "_few";
  } else if (n == 1) {
    form = "_one";
  }
  return stem + QLatin1String(form);
}

QString byteCountText(int64_t bytes, const QString& language) {
  const QLocale locale(language == QLatin1String("ru") ? QLocale::Russian : QLocale::English,
                       language == QLatin1String("ru") ? QLocale::Russia : QLocale::UnitedKingdom);
  return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace qvl::shell
