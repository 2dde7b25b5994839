/*
 * Turns Markdown text into one word-wrapped rich-text label. The constructor parses the text into
 * blocks_, has a Document turn the blocks into a single HTML string, and gives that string to the
 * label. Inside Document, headings, paragraphs, items and tables start through open(), which
 * writes the margin above the block, and then append to html_ in block order. A clicked link comes
 * back from the label as a signal and is passed on to the openLink callback.
 */
#include "markdown_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "plain_label.h"
#include "theme.h"

namespace qvl::shell {
namespace {

// The blocks as one rich-text document: a single word-wrapped label lays out reliably inside a
// scroll area, where many nested ones do not. Every text of the file is escaped.
class Document {
 public:
  // Appends to html_ and never clears it or first_, so a Document serves for one build only.
  QString build(const std::vector<MarkdownBlock>& blocks) {
    for (const MarkdownBlock& block : blocks) {
      switch (block.kind) {
        case MarkdownBlock::Kind::Heading:
          heading(block);
          break;
        case MarkdownBlock::Kind::Paragraph:
          open(QStringLiteral("p"), QStringLiteral("font-size:13px;"));
          html_ += inlineText(block.text) + QStringLiteral("</p>");
          break;
        case MarkdownBlock::Kind::Item:
          item(block);
          break;
        case MarkdownBlock::Kind::Table:
          table(block);
          break;
      }
    }
    return html_;
  }

 private:
  static QString inlineText(const QString& text) {
    // HTML folds runs of spaces into one; pre-wrap keeps them and still lets long lines wrap.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + inlineMarkdownHtml(text) +
           QStringLiteral("</span>");
  }
  static QString colour(const QColor& c) { return c.name(); }

  // Blocks stand 8 apart; the first has nothing above it.
  void open(const QString& tag, const QString& style, int extraTop = 0) {
    // For example, a level 2 heading after a paragraph gets 8 + 8 = 16, and a paragraph after it
    // gets 8.
    const int top = (first_ ? 0 : 8) + extraTop;
    first_ = false;
    // The element is left open: the caller writes its content and the closing tag.
    html_ += QStringLiteral("<%1 style=\"margin-top:%2px; margin-bottom:0; %3\">").arg(tag).arg(top).arg(style);
  }

  void heading(const MarkdownBlock& block) {
    const int size = block.level == 1 ? 20 : block.level == 2 ? 16 : 14;
    open(QStringLiteral("p"), QStringLiteral("font-size:%1px; font-weight:600;").arg(size), block.level == 1 ? 0 : 8);
    html_ += inlineText(block.text) + QStringLiteral("</p>");
  }

  // An item is a one-row table, with the marker right-aligned in its own cell, so wrapped lines of
  // the text stay clear of the marker.
  void item(const MarkdownBlock& block) {
    open(QStringLiteral("table"), QStringLiteral("font-size:13px;"));
    // Drops the ">" that open() wrote last, so that more attributes can follow inside the same
    // tag.
    html_.chop(1);
    html_ += QStringLiteral(" cellspacing=\"0\" cellpadding=\"0\"><tr>");
    // An empty cell pushes the item in: indent 2 makes it 44 wide.
    if (block.indent > 0) html_ += QStringLiteral("<td width=\"%1\"></td>").arg(block.indent * 22);
    // One arg() call with three strings fills the places in a single pass, so a "%1" in the item's
    // own text stays as written. Chained calls would replace it.
    html_ +=
        QStringLiteral(
            "<td width=\"18\" align=\"right\" style=\"color:%1\">%2</td><td width=\"6\"></td><td>%3</td></tr></table>")
            .arg(colour(theme::textDim()), block.marker.toHtmlEscaped(), inlineText(block.text));
  }

  void table(const MarkdownBlock& block) {
    // Starts at 1 so that the divider's colspan is valid even when the rows have no cells.
    qsizetype columns = 1;
    for (const QStringList& row : block.rows) columns = std::max(columns, row.size());
    open(QStringLiteral("table"), QStringLiteral("font-size:12px;"));
    html_.chop(1);
    html_ += QStringLiteral(" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">");
    for (size_t r = 0; r < block.rows.size(); ++r) {
      html_ += QStringLiteral("<tr>");
      const QStringList& row = block.rows[r];
      for (qsizetype c = 0; c < row.size(); ++c) {
        const QString weight = r == 0 ? QStringLiteral("font-weight:600;") : QString();
        const QString style = QStringLiteral("padding:5px 12px 5px 0; color:%1; %2")
                                  .arg(colour(c == 0 ? theme::text() : theme::textDim()), weight);
        // The last cell of a short row spans the columns left over: with 2 cells in a table of 4
        // columns, the cell at c = 1 gets 4 - 2 + 1 = 3.
        const QString span = c + 1 == row.size() && row.size() < columns
                                 ? QStringLiteral(" colspan=\"%1\"").arg(columns - row.size() + 1)
                                 : QString();
        html_ += QStringLiteral("<td valign=\"top\"%1%2 style=\"%3\">%4</td>")
                     .arg(c == 0 ? QStringLiteral(" width=\"170\"") : QString(), span, style, inlineText(row[c]));
      }
      // The divider under every row, the last included.
      html_ += QStringLiteral(
                   "</tr><tr><td colspan=\"%1\" height=\"1\" style=\"background-color:%2; font-size:1px;\"></td></tr>")
                   .arg(columns)
                   .arg(colour(theme::borderSoft()));
    }
    html_ += QStringLiteral("</table>");
  }

  QString html_;
  bool first_ = true;
};

}  // namespace

MarkdownView::MarkdownView(const QString& text, std::function<void(const QUrl&)> openLink, QWidget* parent)
    : QWidget(parent), blocks_(parseMarkdown(text)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(this);
  label->setTextFormat(Qt::RichText);
  label->setText(Document().build(blocks_));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  label->setFont(theme::font(13));
  // With this off, QLabel emits linkActivated instead of opening the address itself, and the
  // connection below relies on that signal.
  label->setOpenExternalLinks(false);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  setTextColour(label, theme::text());
  // openLink is called without a test, so the caller must pass a callable; an empty std::function
  // throws when called.
  connect(label, &QLabel::linkActivated, this,
          [openLink = std::move(openLink)](const QString& link) { openLink(QUrl(link)); });
  column->addWidget(label);
}

}  // namespace qvl::shell
