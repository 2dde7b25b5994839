#include "markdown.h"

#include <optional>

#include "trim.h"

namespace qvl::shell {
namespace {

using Block = MarkdownBlock;



bool isSeparatorCell(const QString& cell) {
  for (QChar c : cell)
    if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' ')) return false;
  return true;
}

std::optional<Block> numberedItem(const QString& line, int indent) {
  const qsizetype dot = line.indexOf(QLatin1Char('.'));
  if (dot <= 0 || dot + 1 >= line.size() || line[dot + 1] != QLatin1Char(' ')) return std::nullopt;
  for (qsizetype i = 0; i < dot; ++i)
    if (!line[i].isNumber()) return std::nullopt;
  return Block{Block::Kind::Item, 0, indent, line.left(dot + 1), line.mid(dot + 2), {}};
}

class Parser {
 public:
  std::vector<Block> run(const QString& text) {
    if (text.isEmpty()) return {};
    for (QString raw : text.split(QLatin1Char('\n'))) {
      if (raw.endsWith(QLatin1Char('\r'))) raw.chop(1);  // a CRLF file reads like an LF one
      line(raw);
    }
    flushPara();
    flushTable();
    return std::move(blocks_);
  }

 private:
  void line(const QString& raw) {
    const QString line = trimSpacesAndTabs(raw);
    int spaces = 0;
    while (spaces < raw.size() && raw[spaces] == QLatin1Char(' ')) ++spaces;
    const int indent = spaces / 3;

    if (line.startsWith(QLatin1Char('|'))) {
      flushPara();
      QString inner = line;
      while (inner.startsWith(QLatin1Char('|'))) inner.remove(0, 1);
      while (inner.endsWith(QLatin1Char('|'))) inner.chop(1);
      QStringList cells = inner.split(QLatin1Char('|'));
      bool separator = true;
      for (QString& cell : cells) {
        cell = trimSpacesAndTabs(cell);
        separator = separator && isSeparatorCell(cell);
      }
      if (!separator) table_.push_back(cells);
      return;
    }
    flushTable();
    if (line.isEmpty()) {
      flushPara();
      return;
    }
    if (line.startsWith(QLatin1Char('#'))) {
      flushPara();
      int level = 0;
      while (level < line.size() && line[level] == QLatin1Char('#')) ++level;
      blocks_.push_back({Block::Kind::Heading, level, 0, {}, trimSpacesAndTabs(line.mid(level)), {}});
      return;
    }
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
      flushPara();
      blocks_.push_back({Block::Kind::Item, 0, indent, QStringLiteral("•"), line.mid(2), {}});
      return;
    }
    if (auto item = numberedItem(line, indent)) {
      flushPara();
      blocks_.push_back(std::move(*item));
      return;
    }
    if (!blocks_.empty() && blocks_.back().kind == Block::Kind::Item && para_.isEmpty() &&
        raw.startsWith(QLatin1Char(' '))) {
      blocks_.back().text += QLatin1Char(' ') + line;
      return;
    }
    para_.push_back(line);
  }

  void flushPara() {
    if (para_.isEmpty()) return;
    blocks_.push_back({Block::Kind::Paragraph, 0, 0, {}, para_.join(QLatin1Char(' ')), {}});
    para_.clear();
  }

  void flushTable() {
    if (table_.empty()) return;
    blocks_.push_back({Block::Kind::Table, 0, 0, {}, {}, std::move(table_)});
    table_.clear();
  }

  std::vector<Block> blocks_;
  QStringList para_;
  std::vector<QStringList> table_;
};

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// A small recursive inline renderer over [from, to) of the text.
class Inline {
 public:
  explicit Inline(const QString& s) : s_(s) {}

  QString render(qsizetype from, qsizetype to) const {
    QString out;
    qsizetype i = from;
    while (i < to) {
      const QChar c = s_[i];
      if (c == QLatin1Char('\\') && i + 1 < to && s_[i + 1].isPunct()) {
        out += QString(s_[i + 1]).toHtmlEscaped();
        i += 2;
        continue;
      }
      if (c == QLatin1Char('`')) {
        qsizetype run = 0;
        while (i + run < to && s_[i + run] == QLatin1Char('`')) ++run;
        const QString fence(run, QLatin1Char('`'));
        const qsizetype close = s_.indexOf(fence, i + run);
        if (close >= 0 && close + run <= to) {
          out += QStringLiteral("<code>") + s_.mid(i + run, close - i - run).toHtmlEscaped() + QStringLiteral("</code>");
          i = close + run;
          continue;
        }
        out += fence;
        i += run;
        continue;
      }
      if (c == QLatin1Char('[')) {
        if (const auto link = renderLink(i, to)) {
          out += link->first;
          i = link->second;
          continue;
        }
      }
      if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
        if (const auto emphasis = renderEmphasis(i, to)) {
          out += emphasis->first;
          i = emphasis->second;
          continue;
        }
      }
      out += QString(c).toHtmlEscaped();
      ++i;
    }
    return out;
  }

 private:
  using Piece = std::optional<std::pair<QString, qsizetype>>;  // rendered text, index after it

  Piece renderEmphasis(qsizetype i, qsizetype to) const {
    const QChar mark = s_[i];
    const bool strong = i + 1 < to && s_[i + 1] == mark;
    const QString fence = strong ? QString(2, mark) : QString(mark);
    const qsizetype open = i + fence.size();
    // Underscores inside words (file_name) are text; an opener must not be followed by a blank.
    if (mark == QLatin1Char('_') && i > 0 && isWordChar(s_[i - 1])) return std::nullopt;
    if (open >= to || s_[open].isSpace()) return std::nullopt;
    for (qsizetype close = s_.indexOf(fence, open); close >= 0 && close + fence.size() <= to;
         close = s_.indexOf(fence, close + 1)) {
      if (close == open || s_[close - 1].isSpace()) continue;
      const qsizetype after = close + fence.size();
      if (!strong && after < to && s_[after] == mark) continue;  // part of a longer run
      if (mark == QLatin1Char('_') && after < to && isWordChar(s_[after])) continue;
      const QString tag = strong ? QStringLiteral("b") : QStringLiteral("i");
      return std::make_pair(QLatin1Char('<') + tag + QLatin1Char('>') + render(open, close) + QStringLiteral("</") + tag +
                                QLatin1Char('>'),
                            after);
    }
    return std::nullopt;
  }

  Piece renderLink(qsizetype i, qsizetype to) const {
    const qsizetype close = s_.indexOf(QLatin1String("]("), i + 1);
    if (close < 0 || close >= to) return std::nullopt;
    const qsizetype end = s_.indexOf(QLatin1Char(')'), close + 2);
    if (end < 0 || end >= to) return std::nullopt;
    const QString target = s_.mid(close + 2, end - close - 2).trimmed();
    if (target.isEmpty() || target.contains(QLatin1Char(' '))) return std::nullopt;
    return std::make_pair(QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") + render(i + 1, close) +
                              QStringLiteral("</a>"),
                          end + 1);
  }

  const QString& s_;
};

}  // namespace

std::vector<MarkdownBlock> parseMarkdown(const QString& text) { return Parser().run(text); }

QString inlineMarkdownHtml(const QString& text) { return Inline(text).render(0, text.size()); }

}  // namespace qvl::shell
