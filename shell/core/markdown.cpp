/*
 * Turns a small Markdown subset into blocks, and a block's text into HTML, as two separate passes.
 * Parser goes line by line, gathering paragraph lines and table rows until a line of another kind
 * flushes them; the block texts keep their inline marks. Inline then walks one such text, escaping
 * what it copies and recursing into links and emphasis. Its searches are remembered, so marks
 * without a partner don't cause the same scan again.
 */
#include "markdown.h"

#include <map>
#include <optional>
#include <utility>

#include "trim.h"

namespace qvl::shell {
namespace {

using Block = MarkdownBlock;

// An empty cell passes too, so a row of blank cells is dropped just like |---|:-:|.
bool isSeparatorCell(const QString& cell) {
  for (QChar c : cell)
    if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' ')) return false;
  return true;
}

// Accepts digits, a dot and a space at the start: "12. Text" gives the marker "12." and the text
// "Text", while "3.5 mm" is refused.
std::optional<Block> numberedItem(const QString& line, int indent) {
  const qsizetype dot = line.indexOf(QLatin1Char('.'));
  if (dot <= 0 || dot + 1 >= line.size() || line[dot + 1] != QLatin1Char(' ')) return std::nullopt;
  for (qsizetype i = 0; i < dot; ++i)
    if (!line[i].isNumber()) return std::nullopt;
  return Block{Block::Kind::Item, 0, indent, line.left(dot + 1), line.mid(dot + 2), {}};
}

// At most one of para_ and table_ holds lines at a time, since a table row flushes the paragraph
// and any other line flushes the table. That keeps the blocks in source order. run() moves the
// blocks out, so a Parser serves one text.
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
    // Three leading spaces make one level: 2 give 0 and 4 give 1. Tabs are not counted.
    const int indent = spaces / 3;

    if (line.startsWith(QLatin1Char('|'))) {
      flushPara();
      // The outer pipes are cut before the split, or "|a|b|" would gain an empty cell at each end.
      qsizetype first = 0, last = line.size();
      while (first < last && line[first] == QLatin1Char('|')) ++first;
      while (last > first && line[last - 1] == QLatin1Char('|')) --last;
      QStringList cells = line.mid(first, last - first).split(QLatin1Char('|'));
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
      // No blank is needed after the marks and the level has no upper limit: "#Title" is level 1
      // and seven marks give level 7.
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
    // An indented plain line continues the item above, so "- a" followed by "  b" gives "a b",
    // even across a blank line. Once an unindented line has started a paragraph, para_ is not
    // empty and the indented line joins that instead.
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

  // Recursive calls narrow the range but keep indexes into the whole text, which lets all levels
  // share the remembered searches.
  QString render(qsizetype from, qsizetype to) const {
    QString out;
    qsizetype i = from;
    while (i < to) {
      const QChar c = s_[i];
      // A backslash makes the punctuation after it literal; before anything else, such as a
      // letter, the backslash itself is kept.
      if (c == QLatin1Char('\\') && i + 1 < to && s_[i + 1].isPunct()) {
        out += QString(s_[i + 1]).toHtmlEscaped();
        i += 2;
        continue;
      }
      if (c == QLatin1Char('`')) {
        // A code span ends at a run of as many backticks as opened it, so a double fence can hold
        // a single backtick. Its content is escaped but not rendered. Without a closer the whole
        // run becomes text at once and is not retried as a shorter fence.
        qsizetype run = 0;
        while (i + run < to && s_[i + run] == QLatin1Char('`')) ++run;
        const QString fence(run, QLatin1Char('`'));
        const qsizetype close = find(fence, i + run, to);
        if (close >= 0) {
          out +=
              QStringLiteral("<code>") + s_.mid(i + run, close - i - run).toHtmlEscaped() + QStringLiteral("</code>");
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
      // A mark that opened no link or emphasis also ends up here, as plain text.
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
    // Starting one past the opening rules out empty emphasis and guarantees closes() a character
    // before the fence. In "**a**" open is 2, close is 3 and rendering goes on at 5.
    const qsizetype close = find(fence, open + 1, to);
    if (close < 0) return std::nullopt;
    const QString tag = strong ? QStringLiteral("b") : QStringLiteral("i");
    return std::make_pair(
        QLatin1Char('<') + tag + QLatin1Char('>') + render(open, close) + QStringLiteral("</") + tag + QLatin1Char('>'),
        close + fence.size());
  }

  // Whether `fence` at `at` may end a span whose text ends at `to`. Emphasis closes after a
  // non-blank, not inside a longer run of its mark and, for underscores, not inside a word.
  bool closes(const QString& fence, qsizetype at, qsizetype to) const {
    const QChar mark = fence[0];
    if (mark != QLatin1Char('*') && mark != QLatin1Char('_')) return true;
    if (s_[at - 1].isSpace()) return false;
    const qsizetype after = at + fence.size();
    if (fence.size() == 1 && after < to && s_[after] == mark) return false;
    return !(mark == QLatin1Char('_') && after < to && isWordChar(s_[after]));
  }

  // The first `sought` at or after `from` that lies inside [.., to) and closes there, or -1.
  // The answer holds for every later start up to it, so a line of markers that never close, or
  // many openers before one closer, costs one scan, not one per marker.
  qsizetype find(const QString& sought, qsizetype from, qsizetype to) const {
    // Reuse works because closes() depends on the fence, its position and the end, not on where
    // the search began. If a search from 3 found 9, a start at 5 also gets 9, but one at 10 scans
    // again; after a failure every later start fails too.
    Search& last = searches_[{sought, to}];
    if (last.from >= 0 && from >= last.from && (last.at < 0 || from <= last.at)) return last.at;
    // Cutting the view at `to` keeps a fence from matching across the end of the range.
    qsizetype at = QStringView(s_).left(to).indexOf(sought, from);
    while (at >= 0 && !closes(sought, at, to)) at = QStringView(s_).left(to).indexOf(sought, at + 1);
    last = {from, at};
    return at;
  }

  Piece renderLink(qsizetype i, qsizetype to) const {
    const qsizetype close = find(QStringLiteral("]("), i + 1, to);
    if (close < 0 || close == badTarget_) return std::nullopt;
    // The target runs to the first closing parenthesis and may hold no space inside, so a link
    // with a title stays text. In "[a](u)" close is 2, end is 5 and rendering goes on at 6.
    const qsizetype end = find(QStringLiteral(")"), close + 2, to);
    if (end < 0) return std::nullopt;
    const QString target = s_.mid(close + 2, end - close - 2).trimmed();
    if (target.isEmpty() || target.contains(QLatin1Char(' '))) {
      badTarget_ = close;  // every '[' before it meets the same target
      return std::nullopt;
    }
    return std::make_pair(QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") +
                              render(i + 1, close) + QStringLiteral("</a>"),
                          end + 1);
  }

  struct Search {
    qsizetype from = -1;  // -1: none made yet
    qsizetype at = -1;
  };

  // Held by reference: the text must outlive the renderer and stay unchanged, or the remembered
  // positions would be wrong.
  const QString& s_;
  mutable std::map<std::pair<QString, qsizetype>, Search> searches_;  // the last search per (sought, end)
  mutable qsizetype badTarget_ = -1;                                  // a "](" whose target is no link
};

}  // namespace

std::vector<MarkdownBlock> parseMarkdown(const QString& text) { return Parser().run(text); }

QString inlineMarkdownHtml(const QString& text) { return Inline(text).render(0, text.size()); }

}  // namespace qvl::shell
