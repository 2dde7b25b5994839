// The guide's Markdown into blocks, and each block's inline syntax into rich text for a label:
// the only markup in the result is the few tags the inline syntax makes.
#include <cstddef>
#include <cstdint>

#include <QRegularExpression>
#include <QString>

#include "core/markdown.h"

namespace {

void checkInline(const QString& text) {
  static const QRegularExpression madeTags(QStringLiteral(R"(</?(b|i|code)>|<a href="[^"<>]*">|</a>)"));
  QString html = qvl::shell::inlineMarkdownHtml(text);
  html.remove(madeTags);
  if (html.contains(QLatin1Char('<')) || html.contains(QLatin1Char('>'))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const qvl::shell::MarkdownBlock& block : qvl::shell::parseMarkdown(text)) {
    checkInline(block.text);
    for (const QStringList& row : block.rows)
      for (const QString& cell : row) checkInline(cell);
  }
  return 0;
}
