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

// The characters the two names share at their ends, leaving out the `prefix` they share first.
qsizetype commonSuffix(const QString& a, const QString& b, qsizetype prefix) {
  const qsizetype most = std::min(a.size(), b.size()) - prefix;
  qsizetype n = 0;
  while (n < most && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

bool inWord(const QString& text, qsizetype i) { return i >= 0 && i < text.size() && text[i].isLetterOrNumber(); }

// The name with its characters [from, to) in view, widened to the word they stand in, and then
// as much of its beginning and end as fits, "…" where cut. Empty when not even one of those
// characters fits.
QString elideAround(const QString& name, qsizetype from, qsizetype to, double width, const TextWidth& measure) {
  const qsizetype n = name.size();
  if (from == to && from > 0) from = back(name, from);  // inserted after `from`: what stands before shows it
  if (from > 0 && from < n && name[from].isLowSurrogate()) --from;
  if (to > 0 && to < n && name[to].isLowSurrogate()) ++to;
  if (from >= n) return {};
  to = std::max(to, forward(name, from));
  const auto text = [&](qsizetype head, qsizetype a, qsizetype b, qsizetype tail) {
    return name.left(head) + (head < a ? kEllipsis : QString()) + name.mid(a, b - a) +
           (b < tail ? kEllipsis : QString()) + name.mid(tail);
  };
  const auto fits = [&](qsizetype head, qsizetype a, qsizetype b, qsizetype tail) {
    return measure(text(head, a, b, tail)) <= width;
  };

  qsizetype a = from, b = to;
  for (qsizetype i = 0; i < kContext && inWord(name, a - 1) && inWord(name, a); ++i) a = back(name, a);
  for (qsizetype i = 0; i < kContext && inWord(name, b) && inWord(name, b - 1); ++i) b = forward(name, b);
  // Too wide: the word around goes first, then the end of what differs; its first character stays.
  while (!fits(0, a, b, n)) {
    if (b > to)
      b = back(name, b);
    else if (a < from)
      a = forward(name, a);
    else if (b > forward(name, from))
      b = to = back(name, b);
    else
      return {};
  }
  // Then the beginning and the end in turns, the end keeping twice as many characters.
  qsizetype head = 0, tail = n;
  for (bool grown = true; grown;) {
    grown = false;
    const bool endsTurn = n - tail < 2 * head;
    for (const bool end : {endsTurn, !endsTurn}) {
      if (end) {
        const qsizetype t = tail > b ? back(name, tail) : tail;
        if (t < tail && fits(head, a, b, t)) tail = t, grown = true;
      } else {
        const qsizetype h = head < a ? forward(name, head) : head;
        if (h > head && fits(h, a, b, tail)) head = h, grown = true;
      }
      if (grown) break;
    }
  }
  return text(head, a, b, tail);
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

QStringList elideApart(const QStringList& names, double width, const TextWidth& measure) {
  QStringList shown;
  for (const QString& name : names) shown << elideName(name, width, measure);
  QStringList apart = shown;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    if (shown[i] == name) continue;
    // What differs from every other name that looks the same.
    qsizetype from = name.size(), to = -1;
    for (qsizetype j = 0; j < names.size(); ++j) {
      if (names[j] == name || shown[j] != shown[i]) continue;
      const qsizetype prefix = commonPrefix(name, names[j]);
      from = std::min(from, prefix);
      to = std::max(to, name.size() - commonSuffix(name, names[j], prefix));
    }
    if (to < 0) continue;
    const QString around = elideAround(name, from, to, width, measure);
    if (!around.isEmpty()) apart[i] = around;
  }
  return apart;
}

QStringList elideApart(const QStringList& names, double width, const QFont& font) {
  const QFontMetricsF metrics(font);
  return elideApart(names, width, [&](const QString& text) { return metrics.horizontalAdvance(text); });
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
