#include "text_template.h"

#include <set>

#include <QRegularExpression>

namespace qvl::shell {
namespace {

// A template as a pattern over whole lines: its own text literally, each "%N" as a group (the same
// number again must repeat what the group took). Also the count of its own letters, and how many
// arguments it takes.
struct TemplatePattern {
  QRegularExpression pattern;
  int letters = 0;
  int arguments = 0;
};

TemplatePattern patternOf(const QString& text) {
  static const QRegularExpression kPlaceholder(QStringLiteral("%(\\d+)"));
  TemplatePattern out;
  QString pattern = QStringLiteral("^");
  qsizetype at = 0;
  std::set<int> seen;
  const auto literal = [&](QStringView part) {
    pattern += QRegularExpression::escape(part.toString());
    for (const QChar c : part) out.letters += c.isLetter();
  };
  for (auto it = kPlaceholder.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    literal(QStringView(text).mid(at, match.capturedStart() - at));
    const int number = match.captured(1).toInt();
    const QString group = QStringLiteral("a") + QString::number(number);
    const bool first = seen.insert(number).second;
    pattern += first ? QStringLiteral("(?<") + group + QStringLiteral(">.*?)")
                     : QStringLiteral("\\k<") + group + QLatin1Char('>');
    out.arguments = std::max(out.arguments, number);
    at = match.capturedEnd();
  }
  literal(QStringView(text).mid(at));
  out.pattern.setPattern(pattern + QLatin1Char('$'));
  return out;
}

}  // namespace

QString fillTemplate(QString text, const QStringList& args) {
  for (qsizetype i = args.size(); i >= 1; --i) text.replace(QLatin1Char('%') + QString::number(i), args[i - 1]);
  return text;
}

QString retranslate(const QString& text, const std::map<QString, QString>& from, const std::map<QString, QString>& to) {
  if (text.isEmpty() || from.empty()) return text;
  QStringList lines = text.split(QLatin1Char('\n'));
  std::vector<std::pair<TemplatePattern, const QString*>> templates;
  for (const auto& [key, source] : from) {
    const auto target = to.find(key);
    if (target == to.end()) continue;
    TemplatePattern pattern = patternOf(source);
    // Without words of its own a template would claim any line.
    if (pattern.letters > 0 && pattern.pattern.isValid()) templates.emplace_back(std::move(pattern), &target->second);
  }
  for (QString& line : lines) {
    const QString said = line;
    int best = 0;
    for (const auto& [pattern, target] : templates) {
      if (pattern.letters <= best) continue;
      const QRegularExpressionMatch match = pattern.pattern.match(said);
      if (!match.hasMatch()) continue;
      QStringList args;
      for (int n = 1; n <= pattern.arguments; ++n) args << match.captured(QStringLiteral("a") + QString::number(n));
      best = pattern.letters;
      line = fillTemplate(*target, args);
    }
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace qvl::shell
