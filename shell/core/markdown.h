#pragma once

// The guide's Markdown: a fixed subset of block syntax (headings, paragraphs, bulleted and
// numbered items with nesting and continuation lines, pipe tables) parsed into blocks, and the
// inline syntax (emphasis, strong emphasis, code spans, links) turned into escaped rich text.

#include <vector>

#include <QString>
#include <QStringList>

namespace qvl::shell {

struct MarkdownBlock {
  enum class Kind { Heading, Paragraph, Item, Table };
  Kind kind = Kind::Paragraph;
  int level = 0;                  // heading: the number of leading '#'
  int indent = 0;                 // item: nesting level, three leading spaces each
  QString marker;                 // item: "•", or the number with its dot ("12.")
  QString text;                   // heading, paragraph, item
  std::vector<QStringList> rows;  // table: separator rows dropped; rows may differ in length
  bool operator==(const MarkdownBlock&) const = default;
};

std::vector<MarkdownBlock> parseMarkdown(const QString& text);

// Rich text for a label: everything escaped except the markup made from the inline syntax;
// unmatched markers stay as they are.
QString inlineMarkdownHtml(const QString& text);

}  // namespace qvl::shell
