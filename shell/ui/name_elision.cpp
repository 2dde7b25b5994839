#include "name_elision.h"

#include <algorithm>
#include <numeric>

#include <QFontMetricsF>

namespace qvl::shell {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");
constexpr qsizetype kEndFirst = 12;      // characters of the end kept before the beginning gets any
constexpr qsizetype kContext = 3;        // characters kept before the one that tells a name apart
constexpr qsizetype kLongestSuffix = 8;  // ".fcpxmld", with its dot

// Where the extension starts: a dot followed by a few letters or digits; the end when there is none.
qsizetype extensionStart(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0 || name.size() - dot < 2 || name.size() - dot > kLongestSuffix) return name.size();
  for (qsizetype i = dot + 1; i < name.size(); ++i)
    if (!name[i].isLetterOrNumber()) return name.size();
  return dot;
}

// One character further, a surrogate pair counting as one.
qsizetype forward(const QString& text, qsizetype i) {
  return i + (i + 1 < text.size() && text[i].isHighSurrogate() ? 2 : 1);
}
qsizetype back(const QString& text, qsizetype i) { return i - (i >= 2 && text[i - 1].isLowSurrogate() ? 2 : 1); }

qsizetype commonPrefix(const QString& a, const QString& b) {
  qsizetype n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

QString elideName(const QString& name, double width, const TextWidth& measure, qsizetype tellsApart) {
  if (measure(name) <= width) return name;
  qsizetype suffixAt = extensionStart(name);
  if (measure(kEllipsis + name.mid(suffixAt)) > width) suffixAt = name.size();
  const QString stem = name.left(suffixAt);
  const QString suffix = name.mid(suffixAt);
  const auto shortened = [&](qsizetype head, qsizetype tail) {
    return stem.left(head) + kEllipsis + stem.mid(tail) + suffix;
  };
  const auto fits = [&](qsizetype head, qsizetype tail) { return measure(shortened(head, tail)) <= width; };

  // The end first, back to a little before the character that tells the name apart; then the end
  // keeps twice as many characters as the beginning.
  qsizetype endFirst = kEndFirst;
  if (tellsApart >= 0 && tellsApart < stem.size()) endFirst = std::max(endFirst, stem.size() - tellsApart + kContext);
  qsizetype head = 0, tail = stem.size();
  for (bool grown = true; grown && head < tail;) {
    grown = false;
    const qsizetype kept = stem.size() - tail;
    const bool endsTurn = kept < endFirst || kept < 2 * head;
    for (const bool end : {endsTurn, !endsTurn}) {
      if (end) {
        const qsizetype t = back(stem, tail);
        if (t >= head && fits(head, t)) tail = t, grown = true;
      } else {
        const qsizetype h = forward(stem, head);
        if (h <= tail && fits(h, tail)) head = h, grown = true;
      }
      if (grown) break;
    }
  }
  if (tellsApart < head || tellsApart >= tail || tellsApart >= stem.size()) return shortened(head, tail);

  // The end cannot reach back to what tells the name apart: show that part, "…" on both sides.
  const qsizetype from = std::max<qsizetype>(0, tellsApart - kContext);
  const QString before = from > 0 ? kEllipsis : QString();
  qsizetype to = from;
  while (to < stem.size()) {
    const qsizetype next = forward(stem, to);
    if (measure(before + stem.mid(from, next - from) + kEllipsis + suffix) > width) break;
    to = next;
  }
  if (to <= tellsApart) return shortened(head, tail);
  return before + stem.mid(from, to - from) + kEllipsis + suffix;
}

QString elideName(const QString& name, double width, const QFont& font, qsizetype tellsApart) {
  const QFontMetricsF metrics(font);
  return elideName(
      name, width, [&](const QString& text) { return metrics.horizontalAdvance(text); }, tellsApart);
}

std::vector<qsizetype> tellApartPoints(const QStringList& names) {
  std::vector<qsizetype> order(static_cast<size_t>(names.size()));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return names[a] < names[b]; });
  // In sorted order the name sharing the longest beginning with a name is a neighbour of it.
  std::vector<qsizetype> points(order.size(), -1);
  for (size_t i = 0; i < order.size(); ++i) {
    const QString& name = names[order[i]];
    qsizetype shared = -1;
    size_t j = i;
    while (j > 0 && names[order[j - 1]] == name) --j;
    if (j > 0) shared = commonPrefix(name, names[order[j - 1]]);
    // A longer name that begins with this one sorts after it and tells nothing apart.
    j = i + 1;
    while (j < order.size() && names[order[j]].startsWith(name)) ++j;
    if (j < order.size()) shared = std::max(shared, commonPrefix(name, names[order[j]]));
    points[static_cast<size_t>(order[i])] = shared;
  }
  return points;
}

}  // namespace qvl::shell
