/*
 * Moves an index in from each end past tabs and Unicode space separators and copies what lies
 * between; blank text comes out empty.
 */
#include "trim.h"

namespace qvl::shell {

QString trimSpacesAndTabs(const QString& text) {
  const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace qvl::shell
